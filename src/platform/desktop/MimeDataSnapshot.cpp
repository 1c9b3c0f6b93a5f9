/*
 * Copies the clipboard's file URL, URL, plain text and RTF out of a toolkit MIME object when
 * constructed, so later reads need no toolkit access. Plain text is taken only when a text/plain
 * format is actually listed. RTF prefers text/rtf over application/rtf. Any value over the size
 * bound is left absent. The reader methods then just hand back these copies.
 */
#include "platform/desktop/MimeDataSnapshot.h"

#include "platform/desktop/UriList.h"

#include <QMimeData>
#include <QStringList>

namespace {

// Over the bound gives nullopt rather than a cut string; a value exactly at the bound is kept.
std::optional<std::string> bounded(const QByteArray& bytes) {
    if (static_cast<std::size_t>(bytes.size()) > Pasteboard::maximumValueBytes)
        return std::nullopt;
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

MimeDataSnapshot::MimeDataSnapshot(const QMimeData* mime) {
    if (!mime)
        return;
    const QStringList formats = mime->formats();
    if (formats.contains("text/uri-list")) {
        if (auto list = bounded(mime->data("text/uri-list"))) {
            // One list fills both values; the flag tells UriList::first which of them to pick.
            fileURL = UriList::first(*list, true);
            url = UriList::first(*list, false);
        }
    }
    // Only a text that is offered as such: the toolkit would also make one up
    // from a URI list.
    for (const QString& format : formats) {
        if (format == "text/plain" || format.startsWith("text/plain;")) {
            string = bounded(mime->text().toUtf8());
            break;
        }
    }
    // The list order gives text/rtf precedence when both are offered.
    for (const char* format : {"text/rtf", "application/rtf"}) {
        if (formats.contains(format)) {
            rtf = bounded(mime->data(format));
            break;
        }
    }
}

std::optional<std::string> MimeDataSnapshot::stringForType(Pasteboard::Type type) {
    switch (type) {
    case Pasteboard::Type::FileURL:
        return fileURL;
    case Pasteboard::Type::URL:
        return url;
    case Pasteboard::Type::String:
        return string;
    case Pasteboard::Type::RTF:
        // RTF is bytes and is served only by dataForType.
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> MimeDataSnapshot::dataForType(Pasteboard::Type type) {
    return type == Pasteboard::Type::RTF ? rtf : std::nullopt;
}
