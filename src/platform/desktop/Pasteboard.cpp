#include "platform/desktop/Pasteboard.h"

#include "platform/desktop/MimeDataSnapshot.h"
#include "platform/desktop/X11ClipboardReader.h"
#include "platform/desktop/X11SelectionConnection.h"
#include "platform/runtime/SerialQueue.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>

namespace {

QClipboard* systemClipboard() {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

// Whether the toolkit's clipboard is the X server's (the offscreen platform
// keeps one of its own, in this process).
bool onX11() {
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
           QGuiApplication::platformName() == "xcb";
}

} // namespace

struct Pasteboard::Impl {
    std::atomic<std::int64_t> changeCount{0};
    const bool x11 = onX11();
    // The reading thread's own connection, made and used on that thread only.
    std::unique_ptr<X11SelectionConnection> selection;
    // Declared after what its work uses, so that it ends first.
    SerialQueue reading;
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
    void refreshX11Time(xcb_connection_t* xcb);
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

void Pasteboard::Impl::refreshX11Time(xcb_connection_t* xcb) {
    if (!stampWindow) {
        stampWindow = std::make_unique<QWindow>();
        stampWindow->create();
    }
    // The property change comes back as an event stamped with the server's
    // time, which Qt then takes for its own.
    stampWindow->setTitle(QString::number(++stamps));
    free(xcb_get_input_focus_reply(xcb, xcb_get_input_focus(xcb), nullptr));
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

// Never destroyed: ending the process then never waits for a read that is
// still waiting for the clipboard's owner.
Pasteboard& Pasteboard::general() {
    static Pasteboard* pasteboard = new Pasteboard;
    return *pasteboard;
}

std::int64_t Pasteboard::changeCount() const {
    return impl->changeCount;
}

void Pasteboard::read(std::function<void(Reader&)> work) {
    if (impl->x11) {
        Impl* state = impl.get();
        state->reading.async([state, work = std::move(work)] {
            if (!state->selection || !state->selection->isUsable())
                state->selection = std::make_unique<X11SelectionConnection>();
            X11ClipboardReader reader(*state->selection);
            work(reader);
        });
        return;
    }
    QClipboard* clipboard = systemClipboard();
    auto snapshot = std::make_shared<MimeDataSnapshot>(
        clipboard ? clipboard->mimeData(QClipboard::Clipboard) : nullptr);
    impl->reading.async([snapshot, work = std::move(work)] { work(*snapshot); });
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
