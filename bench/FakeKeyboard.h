#pragma once

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>

// Presses keys through the XTest extension on a connection of its own, as a
// keyboard would.
class FakeKeyboard {
public:
    FakeKeyboard() : connection(xcb_connect(nullptr, nullptr)) {
        symbols = xcb_key_symbols_alloc(connection);
    }
    ~FakeKeyboard() {
        xcb_key_symbols_free(symbols);
        xcb_disconnect(connection);
    }

    xcb_keycode_t keycode(xcb_keysym_t keysym) const {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        free(codes);
        return code;
    }

    void key(xcb_keycode_t code, bool press) {
        xcb_test_fake_input(connection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    // Sends what was queued and waits until the server has handled it.
    void sync() {
        free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    }
    void flush() { xcb_flush(connection); }

private:
    xcb_connection_t* connection;
    xcb_key_symbols_t* symbols;
};
