// Rich text from the clipboard is outside input: any bytes must read safely
// and give valid UTF-8, and the links found in it must lie inside it. A URI
// list's entries are single lines of it.
#include "platform/desktop/UriList.h"
#include "platform/net/Url.h"
#include "platform/text/AttributedText.h"
#include "platform/text/LinkDetector.h"
#include "platform/text/Text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (const auto& text : {AttributedText::plainText(bytes),
                             std::optional<std::string>(AttributedText::plainTextOfRtf(bytes)),
                             std::optional<std::string>(AttributedText::plainTextOfHtml(bytes))}) {
        if (text && !Text::isValidUtf8(*text))
            std::abort();
    }
    std::size_t previousEnd = 0;
    for (const auto& range : LinkDetector::matches(bytes)) {
        if (range.length == 0 || range.location < previousEnd ||
            range.location + range.length > bytes.size())
            std::abort();
        previousEnd = range.location + range.length;
        if (auto url = Url::fromString(bytes.substr(range.location, range.length)))
            if (url->absoluteString() != bytes.substr(range.location, range.length))
                std::abort();
    }
    for (bool fileUrl : {true, false})
        if (auto entry = UriList::first(bytes, fileUrl))
            if (entry->empty() || entry->find('\n') != std::string::npos ||
                bytes.find(*entry) == std::string_view::npos)
                std::abort();
    return 0;
}
