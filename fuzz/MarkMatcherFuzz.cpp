// The prepared search against the text rules: marks and a query from the
// input, every field and mode compared with the plain form of the rules.
#include "collection/index/MarkIndex.h"
#include "collection/index/MarkMatcher.h"
#include "platform/text/Text.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

bool plainFuzzy(const std::string& query, const std::string& text) {
    auto wanted = Text::characters(query);
    std::size_t q = 0;
    for (const auto& c : Text::characters(text))
        if (q < wanted.size() && Text::equal(c, wanted[q]))
            ++q;
    return q == wanted.size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Pieces split at 0x01: the query first, then title, URL, title, URL, ...
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0x01)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    std::vector<Mark> marks;
    for (std::size_t i = 1; i + 1 < pieces.size(); i += 2) {
        Mark mark;
        mark.title = pieces[i];
        mark.url = pieces[i + 1];
        marks.push_back(mark);
    }
    MarkIndex index;
    index.insert(marks);
    MarkMatcher::SourceSwitches all;
    all.fill(true);
    const std::string query = Text::lower(pieces[0]);
    for (bool fuzzy : {false, true}) {
        MarkMatcher matcher(pieces[0], fuzzy, 0);
        std::vector<std::uint32_t> found;
        matcher.collect(index, all, found);
        std::vector<std::uint32_t> expected;
        for (std::uint32_t i = 0; i < index.size(); ++i) {
            auto matches = [&](std::string_view field) {
                std::string f = Text::lower(field);
                return fuzzy ? plainFuzzy(query, f) : Text::contains(f, query);
            };
            if (matches(index.title(i)) || matches(index.url(i)))
                expected.push_back(i);
        }
        if (found != expected)
            __builtin_trap();
    }
    return 0;
}
