#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One captured clipboard content: a string (a file URL, a URL or plain text)
// or RTF data, never both.
class ClipboardItem {
public:
    std::string uuid;
    // The clipboard type of the content; no reader fills it.
    std::optional<std::string> pasteboardType;
    std::chrono::system_clock::time_point createdDate;
    std::optional<std::string> contentsString;
    // RTF bytes.
    std::optional<std::string> contentsData;
    // The URLs found in the contents, in order; filled by the clipboard memory.
    std::vector<std::string> extractedURLs;

    // The string when there is one, else the plain text of the RTF data;
    // nullopt when the data cannot be read or there are no contents.
    std::optional<std::string> contentsText() const;

    // At most this many URLs are taken from one content: a huge log holds
    // millions, and each would be a record for good.
    static constexpr std::size_t maximumURLs = 10000;

    // Each link of the text, in text order and duplicates kept, as written
    // (a link without a scheme gets none); links that do not read as a URL are
    // left out. The first maximumURLs of them.
    static std::vector<std::string> extractURLs(std::string_view text);

    // Equal strings (canonical equivalence) when both have one, else equal
    // bytes when both have data; otherwise not equal.
    bool operator==(const ClipboardItem& other) const;
};
