/*
 * Reads and writes the system clipboard's main selection through Qt and counts its changes. The
 * single general() instance connects to QClipboard::changed when a GUI application exists. It
 * bumps an atomic counter only for Clipboard-mode changes, so comparing changeCount values shows
 * whether new content was copied. Every read fetches the current QMimeData afresh. URLs come from
 * the first fitting line of text/uri-list, text comes only from a declared text/plain format, and
 * RTF bytes come only through dataForType.
 */
#include "platform/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <atomic>
#include <string_view>

namespace {

// Null when there is no application or it is only a QCoreApplication, since
// QGuiApplication::clipboard needs a GUI application; every caller then treats the clipboard as
// empty.
QClipboard* systemClipboard() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

// Only ASCII letters change, whatever the locale, which is enough for comparing a scheme with
// "file".
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The first entry of a URI list (RFC 2483: one URI a line, "#" comments)
// that is, or is not, a file URL.
std::optional<std::string> firstUri(const QByteArray& list, bool fileUrl) {
    std::string_view rest(list.constData(), static_cast<std::size_t>(list.size()));
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        // Blank lines, comment lines and lines holding an embedded NUL are skipped.
        if (line.empty() || line.front() == '#' || line.find('\0') != std::string_view::npos)
            continue;
        std::size_t colon = line.find(':');
        // A line with no colon counts as not a file URL, so it can be the answer to a URL request.
        bool isFile = colon != std::string_view::npos &&
                      lowerAscii(std::string(line.substr(0, colon))) == "file";
        if (isFile == fileUrl)
            return std::string(line);
    }
    return std::nullopt;
}

} // namespace

struct Pasteboard::Impl {
    // Bumped from the clipboard signal and read by changeCount; it starts at 0 and counts only
    // changes seen after the connection was made.
    std::atomic<std::int64_t> changeCount{0};
    QMetaObject::Connection connection;
};

Pasteboard::Pasteboard() : impl(std::make_unique<Impl>()) {
    if (QClipboard* clipboard = systemClipboard()) {
        // The lambda captures the raw Impl pointer rather than this; the destructor disconnects
        // before impl is freed.
        Impl* state = impl.get();
        impl->connection =
            QObject::connect(clipboard, &QClipboard::changed, [state](QClipboard::Mode mode) {
                if (mode == QClipboard::Clipboard)
                    ++state->changeCount;
            });
    }
}

Pasteboard::~Pasteboard() {
    QObject::disconnect(impl->connection);
}

Pasteboard& Pasteboard::general() {
    static Pasteboard pasteboard;
    return pasteboard;
}

std::int64_t Pasteboard::changeCount() const {
    return impl->changeCount;
}

std::optional<std::string> Pasteboard::stringForType(Type type) const {
    QClipboard* clipboard = systemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!mime)
        return std::nullopt;
    switch (type) {
    case Type::FileURL:
    case Type::URL:
        if (!mime->hasFormat("text/uri-list"))
            return std::nullopt;
        return firstUri(mime->data("text/uri-list"), type == Type::FileURL);
    case Type::String:
        // Only a text that is offered as such: Qt would also make one up from
        // a URI list.
        for (const QString& format : mime->formats())
            if (format == "text/plain" || format.startsWith("text/plain;"))
                return mime->text().toStdString();
        return std::nullopt;
    // RTF has no string form here; dataForType answers it.
    case Type::RTF:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> Pasteboard::dataForType(Type type) const {
    QClipboard* clipboard = systemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    // Only RTF has a byte form; every other type gives nullopt here and is read through
    // stringForType.
    if (!mime || type != Type::RTF)
        return std::nullopt;
    // text/rtf is preferred when both formats are offered.
    for (const char* format : {"text/rtf", "application/rtf"}) {
        if (mime->hasFormat(format)) {
            QByteArray bytes = mime->data(format);
            return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        }
    }
    return std::nullopt;
}

void Pasteboard::setString(const std::string& text) {
    if (QClipboard* clipboard = systemClipboard())
        clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
}
