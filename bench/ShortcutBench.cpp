// qm-bench shortcut: how long a global shortcut takes from the key press at
// the X server to its action on the main thread. Needs an X11 display; keys
// are pressed through the XTest extension from a second connection, as a
// keyboard would press them.
#include "BenchCommand.h"

#include "platform/desktop/ShortcutBinder.h"
#include "platform/files/UserDefaults.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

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

int run(const BenchArgs& args) {
    const int presses = std::stoi(benchOption(args, "--presses", "200"));
    ShortcutBinder* binder = ShortcutBinder::shared();
    if (!binder) {
        std::fprintf(stderr, "qm-bench shortcut needs an X11 display (QT_QPA_PLATFORM=xcb)\n");
        return 1;
    }
    QTemporaryDir home;
    usePrivateHome(home.path().toStdString());
    UserDefaults::standard().setString("kShowShortcut", "Ctrl+Alt+Shift+F11");

    QEventLoop loop;
    Clock::time_point fired;
    const auto bound = binder->bindShortcutWithDefaultsKey("kShowShortcut", [&] {
        fired = Clock::now();
        loop.quit();
    });
    if (bound != ShortcutBinder::Result::Bound) {
        std::fprintf(stderr, "Ctrl+Alt+Shift+F11 could not be grabbed\n");
        return 1;
    }

    FakeKeyboard keyboard;
    const xcb_keycode_t modifiers[] = {keyboard.keycode(0xffe3), keyboard.keycode(0xffe9),
                                       keyboard.keycode(0xffe1)}; // Control_L, Alt_L, Shift_L
    const xcb_keycode_t f11 = keyboard.keycode(0xffc8);
    std::vector<double> samples;
    for (int i = 0; i < presses; ++i) {
        for (xcb_keycode_t code : modifiers)
            keyboard.key(code, true);
        keyboard.sync();
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(2000);
        fired = {};
        keyboard.key(f11, true);
        const auto pressed = Clock::now();
        keyboard.flush();
        loop.exec();
        if (fired != Clock::time_point{})
            samples.push_back(std::chrono::duration<double, std::milli>(fired - pressed).count());
        keyboard.key(f11, false);
        for (xcb_keycode_t code : modifiers)
            keyboard.key(code, false);
        keyboard.sync();
        QEventLoop settle;
        QTimer::singleShot(5, &settle, &QEventLoop::quit);
        settle.exec();
    }
    binder->breakBindingWithDefaultsKey("kShowShortcut");
    printFigure("shortcut_fired", static_cast<double>(samples.size()), "presses");
    printFigure("shortcut_fire_p50_ms", median(samples), "ms");
    printFigure("shortcut_fire_p99_ms", percentile(samples, 99), "ms");
    printFigure("shortcut_fire_max_ms", percentile(samples, 100), "ms");
    return samples.size() == static_cast<std::size_t>(presses) ? 0 : 1;
}

BenchRegistration registration("shortcut", "[--presses N]  global shortcut press to action (X11)",
                               run);

} // namespace
