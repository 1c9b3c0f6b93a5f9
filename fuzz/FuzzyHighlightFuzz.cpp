// Row highlighting walks bookmark titles and URLs from other programs' files:
// any bytes, valid UTF-8 or not, must give a well-formed answer.
#include "interface/search/FuzzyHighlight.h"
#include "platform/text/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The query, a NUL, then the text.
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\0');
    if (split == std::string_view::npos)
        return 0;
    const std::string query = Text::lower(input.substr(0, split));
    const std::string_view text = input.substr(split + 1);
    if (query.empty())
        return 0;
    const auto marked = fuzzyHighlight(text, query);
    if (!marked)
        return 0;
    // One mark per query character, ascending, inside the text.
    const std::size_t characters = Text::characterBoundaries(text).size() - 1;
    if (marked->size() != Text::characters(query).size())
        std::abort();
    for (std::size_t i = 0; i < marked->size(); ++i)
        if ((*marked)[i] >= characters || (i > 0 && (*marked)[i] <= (*marked)[i - 1]))
            std::abort();
    return 0;
}
