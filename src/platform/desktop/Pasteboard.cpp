#include "platform/desktop/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>
#include <string_view>

namespace {

QClipboard* systemClipboard() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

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
        if (line.empty() || line.front() == '#' || line.find('\0') != std::string_view::npos)
            continue;
        std::size_t colon = line.find(':');
        bool isFile = colon != std::string_view::npos &&
                      lowerAscii(std::string(line.substr(0, colon))) == "file";
        if (isFile == fileUrl)
            return std::string(line);
    }
    return std::nullopt;
}

} // namespace

struct Pasteboard::Impl {
    std::atomic<std::int64_t> changeCount{0};
    QMetaObject::Connection connection;
    // A window never shown, whose title is changed to learn the X server's time.
    std::unique_ptr<QWindow> stampWindow;
    int stamps = 0;

    ~Impl() {
        // Once the application is gone its windows cannot be destroyed; the
        // process is ending, so the window is left as it is.
        if (!QCoreApplication::instance())
            (void)stampWindow.release();
    }

    // On X11, whether one of this program's windows owns the clipboard.
    // Anything but X11 answers true: the write cannot be checked there.
    static bool ownsX11Clipboard(xcb_connection_t* connection);
    // Brings Qt's idea of the X server's time up to date (see setString).
    void refreshX11Time(xcb_connection_t* connection);
};

bool Pasteboard::Impl::ownsX11Clipboard(xcb_connection_t* connection) {
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, 9, "CLIPBOARD"), nullptr);
    if (!atom)
        return true;
    xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom->atom), nullptr);
    free(atom);
    if (!owner)
        return true;
    const xcb_setup_t* setup = xcb_get_setup(connection);
    bool ours = owner->owner != XCB_NONE &&
                (owner->owner & ~setup->resource_id_mask) == setup->resource_id_base;
    free(owner);
    return ours;
}

void Pasteboard::Impl::refreshX11Time(xcb_connection_t* connection) {
    if (!stampWindow) {
        stampWindow = std::make_unique<QWindow>();
        stampWindow->create();
    }
    // The property change comes back as an event stamped with the server's
    // time, which Qt then takes for its own.
    stampWindow->setTitle(QString::number(++stamps));
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    QCoreApplication::processEvents();
}

Pasteboard::Pasteboard() : impl(std::make_unique<Impl>()) {
    if (QClipboard* clipboard = systemClipboard()) {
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
    case Type::RTF:
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::string> Pasteboard::dataForType(Type type) const {
    QClipboard* clipboard = systemClipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr;
    if (!mime || type != Type::RTF)
        return std::nullopt;
    for (const char* format : {"text/rtf", "application/rtf"}) {
        if (mime->hasFormat(format)) {
            QByteArray bytes = mime->data(format);
            return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        }
    }
    return std::nullopt;
}

// X11 takes the clipboard only with a time no older than that of its owner's
// claim; Qt uses the time of the last X event it saw, which is stale when the
// write does not follow input (and then the write would be dropped quietly).
// So a write that did not take the clipboard is made again with a fresh time.
void Pasteboard::setString(const std::string& text) {
    QClipboard* clipboard = systemClipboard();
    if (!clipboard)
        return;
    clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    for (int attempt = 0; connection && attempt < 5 && !Impl::ownsX11Clipboard(connection);
         ++attempt) {
        impl->refreshX11Time(connection);
        clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
    }
}
