// qm-bench shortcut: how long a global shortcut takes from the key press at
// the X server to its action on the main thread. Needs an X11 display; keys
// are pressed through the XTest extension from a second connection, as a
// keyboard would press them.
#include "BenchCommand.h"
#include "FakeKeyboard.h"

#include "platform/desktop/ShortcutBinder.h"
#include "platform/files/UserDefaults.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Each sample runs from just before the F11 press is flushed to the X server until the action runs
// on the main thread; a press with no action within 2 s gives no sample, and any missed press
// makes the exit status 1.
int run(const BenchArgs& args) {
    const int presses = std::stoi(benchOption(args, "--presses", "200"));
    ShortcutBinder* binder = ShortcutBinder::shared();
    if (!binder) {
        std::fprintf(stderr, "qm-bench shortcut needs an X11 display (QT_QPA_PLATFORM=xcb)\n");
        return 1;
    }
    QTemporaryDir home;
    usePrivateHome(home.path().toStdString());
    // The shortcut is stored under the same key the binder is then given.
    UserDefaults::standard().setString("kShowShortcut", "Ctrl+Alt+Shift+F11");

    QEventLoop loop;
    Clock::time_point fired;
    const auto bound = binder->bindShortcutWithDefaultsKey("kShowShortcut", [&] {
        // Records the time and quits the loop, so exec() below returns the moment the action runs.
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
        // The modifiers are down and synced before timing starts, so only the F11 press is in the
        // sample.
        keyboard.sync();
        // A new 2 s timer for each press quits the loop if the action never fires.
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
        timeout.start(2000);
        // Cleared so that a press which times out leaves the zero time point, which the check
        // after exec() skips.
        fired = {};
        keyboard.key(f11, true);
        const auto pressed = Clock::now();
        keyboard.flush();
        loop.exec();
        if (fired != Clock::time_point{})
            samples.push_back(std::chrono::duration<double, std::milli>(fired - pressed).count());
        // Released and synced, then 5 ms of events, so each press starts with all keys up.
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
