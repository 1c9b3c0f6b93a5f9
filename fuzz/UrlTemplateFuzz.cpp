// URL templates come from bookmarks of any source and their values from the
// user: any bytes must fill without harm. Input: the template, then the values,
// separated by NUL bytes.
#include "interface/template/InputWindowController.h"
#include "platform/net/Url.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Only what a query allows, and "%" with two upper-case hex digits.
bool isEncodedQueryValue(std::string_view text) {
    const std::string_view allowed = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                     "0123456789-._~!$&'()*+,;=:@/?";
    const std::string_view hex = "0123456789ABCDEF";
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%') {
            if (i + 2 >= text.size() || hex.find(text[i + 1]) == std::string_view::npos ||
                hex.find(text[i + 2]) == std::string_view::npos)
                return false;
            i += 2;
        } else if (allowed.find(text[i]) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> pieces(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    const std::string urlTemplate = pieces.front();
    const std::vector<std::string> values(pieces.begin() + 1, pieces.end());

    // Without values every placeholder simply disappears.
    std::string joined;
    for (const auto& part : InputWindowController::templateParts(urlTemplate))
        joined += part;
    if (InputWindowController::fillTemplate(urlTemplate, {}) != joined)
        std::abort();

    for (const auto& value : values)
        if (auto encoded = Url::addingPercentEncodingForQuery(value))
            if (!isEncodedQueryValue(*encoded))
                std::abort();
    (void)Url::fromString(InputWindowController::fillTemplate(urlTemplate, values));
    return 0;
}
