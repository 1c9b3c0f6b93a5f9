/*
 * Answers whether a compositing manager runs. A Wayland platform counts as composited. Under X11,
 * the application's own connection is asked whether any client owns the manager selection for the
 * screen named in DISPLAY. Without an application or a working X11 connection, the answer is
 * false.
 */
#include "platform/desktop/Compositor.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The screen part of a display name such as ":0.1" (0 when there is none).
int screenOfDisplay(const char* display) {
    // ":0.1" gives screen 1 (the last colon, then the dot after it); ":0" and "host:0" give 0.
    if (!display)
        return 0;
    const char* colon = std::strrchr(display, ':');
    const char* dot = colon ? std::strchr(colon, '.') : nullptr;
    return dot ? std::atoi(dot + 1) : 0;
}

} // namespace

bool Compositor::isRunning() {
    if (!qGuiApp)
        return false;
    const QString platform = QGuiApplication::platformName();
    if (platform.startsWith("wayland"))
        return true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return false;
    const std::string name =
        "_NET_WM_CM_S" + std::to_string(screenOfDisplay(std::getenv("DISPLAY")));
    // The only-if-exists flag is set, so asking never creates the atom; xcb replies are allocated
    // with malloc and freed here, and a failed request yields a null reply.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false; // never interned: no manager ever claimed it
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                      nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}
