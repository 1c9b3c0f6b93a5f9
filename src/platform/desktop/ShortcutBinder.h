#pragma once

#include "platform/desktop/KeyShortcut.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// Global shortcuts on X11: the shortcut stored under a settings key is
// grabbed on the root window, in every combination of Caps Lock, Num Lock and
// Scroll Lock, so it works in any application whatever lock is on. Actions
// run on the main thread. A binding follows its settings key: when another
// shortcut is stored there it is bound in place of the old one, and all
// bindings are grabbed again when the keyboard mapping changes.
// Main thread only.
class ShortcutBinder {
public:
    enum class Result {
        Bound,
        // Nothing (or nothing that reads as a shortcut) is stored; the
        // binding waits for the key to hold one.
        NoShortcut,
        // The keyboard has no key for the shortcut's symbol.
        NoKey,
        // Another X client holds the shortcut, or another key of ours does.
        Taken,
    };

    // The binder of the application's X11 display; nullptr where there is
    // none (a Wayland session, the offscreen platform) and before the
    // application object exists.
    static ShortcutBinder* shared();
    ~ShortcutBinder();
    ShortcutBinder(const ShortcutBinder&) = delete;
    ShortcutBinder& operator=(const ShortcutBinder&) = delete;

    // Binds the shortcut stored under key (replacing a binding of that key).
    // keyDown runs each time the shortcut is pressed, keyUp when it is let go.
    Result bindShortcutWithDefaultsKey(const std::string& key, std::function<void()> keyDown,
                                       std::function<void()> keyUp = {});
    // Releases exactly the grabs of that key's binding and stops following it.
    void breakBindingWithDefaultsKey(const std::string& key);
    // How the binding of key stands now (NoShortcut when key is not bound).
    Result bindingState(const std::string& key) const;

    // Whether shortcut could be bound for key: Taken when another key of
    // ours is bound to it or another X client holds it.
    Result availability(const KeyShortcut& shortcut, const std::string& key);

    // While paused no shortcut is grabbed, so a recorder sees every key.
    // Pauses nest.
    void pause();
    void resume();

private:
    struct Impl;
    explicit ShortcutBinder(std::unique_ptr<Impl> binding);
    std::unique_ptr<Impl> impl;
};
