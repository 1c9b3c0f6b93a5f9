#pragma once

#include <optional>
#include <string>
#include <string_view>

// The plain text of rich text data, its format told from the data itself:
// RTF ("{\rtf…") or HTML (markup starting with a tag). The text is UTF-8 with
// paragraphs ending in "\n"; what a reader does not show (font tables,
// hyperlink targets, scripts, pictures) is left out. Any bytes are safe to
// read: broken or cut-off data gives the text read so far.
class AttributedText {
public:
    // nullopt when the data is in neither format.
    static std::optional<std::string> plainText(std::string_view data);
    static std::string plainTextOfRtf(std::string_view rtf);
    static std::string plainTextOfHtml(std::string_view html);
};
