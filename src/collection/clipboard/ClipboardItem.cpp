/*
 * Reads a clipboard item's text, pulls URLs out of it with the link detector, and compares items
 * by content.
 */
#include "collection/clipboard/ClipboardItem.h"

#include "platform/net/Url.h"
#include "platform/text/AttributedText.h"
#include "platform/text/LinkDetector.h"
#include "platform/text/Text.h"

std::optional<std::string> ClipboardItem::contentsText() const {
    if (contentsString)
        return contentsString;
    if (contentsData)
        return AttributedText::plainText(*contentsData);
    return std::nullopt;
}

std::vector<std::string> ClipboardItem::extractURLs(std::string_view text) {
    std::vector<std::string> urls;
    LinkDetector::enumerateMatches(text, [&](LinkDetector::Range match) {
        // A match range outside the text is skipped, not cut short; the check avoids overflow in
        // location plus length.
        if (match.location > text.size() || match.length > text.size() - match.location)
            return true;
        if (auto url = Url::fromString(text.substr(match.location, match.length)))
            urls.push_back(url->absoluteString());
        // The answer tells the detector whether to go on: false once maximumURLs have been taken.
        return urls.size() < maximumURLs;
    });
    return urls;
}

bool ClipboardItem::operator==(const ClipboardItem& other) const {
    // A string item never equals a data item, whatever their text.
    if (contentsString && other.contentsString)
        return Text::equal(*contentsString, *other.contentsString);
    if (contentsData && other.contentsData)
        return *contentsData == *other.contentsData;
    return false;
}
