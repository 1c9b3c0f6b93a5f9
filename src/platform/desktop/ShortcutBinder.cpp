/*
 * Grabs global key shortcuts on the X root window. Each shortcut is stored as text in user
 * defaults under a key, and the binding follows changes to that value. Binding registers a
 * defaults observer and rebinds: the stored text is parsed, turned into keycodes and a modifier
 * mask, checked against other keys' bound shortcuts, and grabbed in every lock combination. A
 * native event filter runs the actions on root-window presses and releases, and regrabs everything
 * after keyboard mapping changes. pause and resume nest: grabs drop on the first pause and return
 * on the last resume.
 */
#include "platform/desktop/ShortcutBinder.h"

#include "platform/files/UserDefaults.h"
#include "platform/runtime/Dispatch.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// The X error a key grab reports when another client already grabs the same key and modifiers.
constexpr std::uint8_t badAccess = 10;
constexpr std::uint16_t shiftMask = XCB_MOD_MASK_SHIFT;
constexpr std::uint16_t capsLockMask = XCB_MOD_MASK_LOCK;
constexpr std::uint16_t controlMask = XCB_MOD_MASK_CONTROL;
// The event state's low byte holds the eight keyboard modifiers; mouse button bits sit above it.
constexpr std::uint16_t keyboardModifierBits = 0xff;

// Key symbols that name modifiers.
constexpr xcb_keysym_t numLockSym = 0xff7f;
constexpr xcb_keysym_t scrollLockSym = 0xff14;
constexpr xcb_keysym_t altSyms[] = {0xffe9, 0xffea};          // Alt_L, Alt_R
constexpr xcb_keysym_t metaSyms[] = {0xffeb, 0xffec, 0xffe7}; // Super_L, Super_R, Meta_L

// One passive grab on the root window. The exact modifier mask, locks included, is needed again to
// release it.
struct Grab {
    xcb_keycode_t keycode;
    std::uint16_t modifiers;
};

} // namespace

struct ShortcutBinder::Impl : QAbstractNativeEventFilter {
    struct Binding {
        std::function<void()> keyDown;
        std::function<void()> keyUp;
        // Absent when nothing is stored or the text does not parse.
        std::optional<KeyShortcut> shortcut;
        Result state = Result::NoShortcut;
        std::vector<Grab> grabs;
        // The mask without locks, compared against key events.
        std::uint16_t modifiers = 0;
        // Set when a press was consumed, so that the matching release is consumed and reported
        // too.
        bool pressed = false;
        // Kept so the observer is removed from the same store it was added to.
        UserDefaults* store = nullptr;
        UserDefaults::ObserverToken observer = 0;
    };

    Impl(xcb_connection_t* xcb, xcb_window_t rootWindow) : connection(xcb), root(rootWindow) {
        xcb_query_extension_reply_t* xkb =
            xcb_query_extension_reply(xcb, xcb_query_extension(xcb, 9, "XKEYBOARD"), nullptr);
        // first_event is the extension's base event code. It stays 0 without the extension, which
        // the filter reads as none.
        if (xkb && xkb->present)
            xkbEventBase = xkb->first_event;
        free(xkb);
        loadKeyboard();
    }

    ~Impl() override {
        if (symbols)
            xcb_key_symbols_free(symbols);
    }

    // The key symbols and which modifier bits stand for Alt, Meta (Super),
    // Num Lock and Scroll Lock in the current mapping.
    void loadKeyboard() {
        if (symbols)
            xcb_key_symbols_free(symbols);
        symbols = xcb_key_symbols_alloc(connection);
        altMask = metaMask = numLockMask = scrollLockMask = 0;
        xcb_get_modifier_mapping_reply_t* mapping = xcb_get_modifier_mapping_reply(
            connection, xcb_get_modifier_mapping(connection), nullptr);
        if (mapping) {
            const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(mapping);
            const int perModifier = mapping->keycodes_per_modifier;
            // The modifier map's rows are Shift, Lock, Control, then Mod1 to Mod5 at rows 3 to 7,
            // so only those can hold Alt, Meta or the locks.
            for (int modifier = 3; modifier < 8; ++modifier) {
                const auto mask = static_cast<std::uint16_t>(1u << modifier);
                for (int i = 0; i < perModifier; ++i) {
                    const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
                    // A zero keycode marks an unused slot in the row.
                    if (keycode == 0)
                        continue;
                    // Columns 0 and 1 are the key's unshifted and shifted symbols.
                    for (int column = 0; column < 2; ++column) {
                        const xcb_keysym_t sym =
                            xcb_key_symbols_get_keysym(symbols, keycode, column);
                        if (sym == numLockSym)
                            numLockMask = mask;
                        else if (sym == scrollLockSym)
                            scrollLockMask = mask;
                        for (xcb_keysym_t alt : altSyms)
                            if (sym == alt && !altMask)
                                altMask = mask;
                        for (xcb_keysym_t meta : metaSyms)
                            if (sym == meta && !metaMask)
                                metaMask = mask;
                    }
                }
            }
            free(mapping);
        }
        // The usual places when the mapping names no such key.
        if (!altMask)
            altMask = XCB_MOD_MASK_1;
        if (!metaMask)
            metaMask = XCB_MOD_MASK_4;
    }

    std::uint16_t lockMask() const { return capsLockMask | numLockMask | scrollLockMask; }

    // Every combination of the locks that the mapping has.
    std::vector<std::uint16_t> lockCombinations() const {
        // Caps Lock is always included; the others only when mapped to a distinct bit. Example:
        // with Num Lock on Mod2, this gives 4 masks: none, Lock, Mod2, Lock|Mod2.
        std::vector<std::uint16_t> locks = {capsLockMask};
        for (std::uint16_t mask : {numLockMask, scrollLockMask})
            if (mask && mask != capsLockMask)
                locks.push_back(mask);
        std::vector<std::uint16_t> combinations;
        for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
            std::uint16_t combination = 0;
            for (std::size_t i = 0; i < locks.size(); ++i)
                if (subset & (1u << i))
                    combination |= locks[i];
            combinations.push_back(combination);
        }
        return combinations;
    }

    std::uint16_t modifiersOf(const KeyShortcut& shortcut) const {
        std::uint16_t mask = 0;
        const Qt::KeyboardModifiers modifiers = shortcut.modifiers();
        if (modifiers & Qt::ShiftModifier)
            mask |= shiftMask;
        if (modifiers & Qt::ControlModifier)
            mask |= controlMask;
        if (modifiers & Qt::AltModifier)
            mask |= altMask;
        if (modifiers & Qt::MetaModifier)
            mask |= metaMask;
        return mask;
    }

    std::vector<xcb_keycode_t> keycodesOf(const KeyShortcut& shortcut) const {
        std::vector<xcb_keycode_t> found;
        xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, shortcut.keysym());
        // The returned array ends at XCB_NO_SYMBOL; a null result gives no keycodes.
        for (xcb_keycode_t* k = keycodes; k && *k != XCB_NO_SYMBOL; ++k)
            found.push_back(*k);
        free(keycodes);
        return found;
    }

    // Grabs the shortcut in every lock combination; all or nothing. The grabs
    // made land in grabs.
    Result grab(const KeyShortcut& shortcut, std::vector<Grab>& grabs) {
        const std::vector<xcb_keycode_t> keycodes = keycodesOf(shortcut);
        if (keycodes.empty())
            return Result::NoKey;
        const std::uint16_t modifiers = modifiersOf(shortcut);
        // Every request goes out before any is checked, so the replies are awaited together rather
        // than one by one.
        std::vector<std::pair<Grab, xcb_void_cookie_t>> requests;
        for (xcb_keycode_t keycode : keycodes)
            for (std::uint16_t locks : lockCombinations()) {
                const Grab g{keycode, static_cast<std::uint16_t>(modifiers | locks)};
                requests.emplace_back(g, xcb_grab_key_checked(connection, 1, root, g.modifiers,
                                                              g.keycode, XCB_GRAB_MODE_ASYNC,
                                                              XCB_GRAB_MODE_ASYNC));
            }
        bool taken = false;
        std::vector<Grab> made;
        for (auto& [g, cookie] : requests) {
            xcb_generic_error_t* error = xcb_request_check(connection, cookie);
            if (error) {
                // Any BadAccess makes the result Taken; other errors count as NoKey.
                taken = taken || error->error_code == badAccess;
                free(error);
            } else {
                made.push_back(g);
            }
        }
        // All or nothing: partial grabs are released before reporting.
        if (taken || made.size() != requests.size()) {
            ungrab(made);
            return taken ? Result::Taken : Result::NoKey;
        }
        grabs = std::move(made);
        return Result::Bound;
    }

    void ungrab(std::vector<Grab>& grabs) {
        for (const Grab& g : grabs)
            xcb_ungrab_key(connection, g.keycode, root, g.modifiers);
        grabs.clear();
        // Key ungrabs are unchecked requests, so the flush sends them at once.
        xcb_flush(connection);
    }

    // Reads the key's shortcut afresh and grabs it (unless paused).
    void rebind(const std::string& key, Binding& binding) {
        // The old grabs go first, so a changed or cleared shortcut leaves nothing held.
        ungrab(binding.grabs);
        binding.pressed = false;
        binding.shortcut.reset();
        if (const auto text = UserDefaults::standard().stringForKey(key))
            binding.shortcut = KeyShortcut::fromStoredText(*text);
        if (!binding.shortcut) {
            binding.state = Result::NoShortcut;
            return;
        }
        binding.modifiers = modifiersOf(*binding.shortcut);
        // The server would not refuse a grab this client already holds, so another key's binding
        // is checked here.
        if (heldByAnotherKey(*binding.shortcut, key)) {
            binding.state = Result::Taken;
            return;
        }
        // While paused, the binding is marked Bound without grabs; resume rebinds it.
        binding.state = paused ? Result::Bound : grab(*binding.shortcut, binding.grabs);
    }

    bool heldByAnotherKey(const KeyShortcut& shortcut, const std::string& key) const {
        for (const auto& [otherKey, other] : bindings)
            if (otherKey != key && other.state == Result::Bound && other.shortcut == shortcut)
                return true;
        return false;
    }

    void regrabAll() {
        // Grabs are released while the stored keycodes and masks still describe them, then the
        // mapping is reloaded and each key rebound.
        for (auto& [key, binding] : bindings)
            ungrab(binding.grabs);
        loadKeyboard();
        for (auto& [key, binding] : bindings)
            rebind(key, binding);
    }

    // Mapping changes come in bursts; grab again once the burst is handled.
    void scheduleRegrab() {
        if (regrabPending)
            return;
        regrabPending = true;
        // A zero timer runs after the pending events are handled; regrabPending folds the burst
        // into one regrab.
        QTimer::singleShot(0, [this] {
            regrabPending = false;
            regrabAll();
        });
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // Masking drops the bit that marks events sent by another client.
        const std::uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
            return handleKey(*reinterpret_cast<xcb_key_press_event_t*>(event),
                             type == XCB_KEY_PRESS);
        if (type == XCB_MAPPING_NOTIFY) {
            // Pointer mapping changes do not affect keys.
            if (reinterpret_cast<xcb_mapping_notify_event_t*>(event)->request !=
                XCB_MAPPING_POINTER)
                scheduleRegrab();
        } else if (xkbEventBase && type == xkbEventBase) {
            // The keyboard extension's event kind is the second byte: 0 a new
            // keyboard, 1 a changed mapping.
            const std::uint8_t kind = reinterpret_cast<const std::uint8_t*>(event)[1];
            if (kind == 0 || kind == 1)
                scheduleRegrab();
        }
        // Mapping events are passed on so Qt sees them too.
        return false;
    }

    bool handleKey(const xcb_key_press_event_t& event, bool press) {
        // The grabs are on the root, so events for other windows are left alone.
        if (event.event != root)
            return false;
        // Locks and button bits are masked out. Example: Control with Num Lock on arrives as
        // Control|Mod2 and matches a Control binding.
        const std::uint16_t state = event.state & keyboardModifierBits & ~lockMask();
        for (auto& [key, binding] : bindings) {
            bool ours = false;
            for (const Grab& g : binding.grabs)
                ours = ours || g.keycode == event.detail;
            if (!ours)
                continue;
            // A press with other modifiers falls through, so another binding on the same keycode
            // can match it.
            if (press && state == binding.modifiers) {
                binding.pressed = true;
                // A copy: the action may rebind or break this very binding.
                if (auto action = binding.keyDown)
                    action();
                // Returning true consumes the event.
                return true;
            }
            // The release is matched whatever the modifiers, so keyUp still runs when a modifier
            // was let go first.
            if (!press && binding.pressed) {
                binding.pressed = false;
                if (auto action = binding.keyUp)
                    action();
                return true;
            }
        }
        return false;
    }

    xcb_connection_t* connection;
    xcb_window_t root;
    xcb_key_symbols_t* symbols = nullptr;
    std::uint8_t xkbEventBase = 0;
    std::uint16_t altMask = 0;
    std::uint16_t metaMask = 0;
    std::uint16_t numLockMask = 0;
    std::uint16_t scrollLockMask = 0;
    std::map<std::string, Binding> bindings;
    // A nesting count, not a flag.
    int paused = 0;
    bool regrabPending = false;
};

ShortcutBinder::ShortcutBinder(std::unique_ptr<Impl> binding) : impl(std::move(binding)) {
    QCoreApplication::instance()->installNativeEventFilter(impl.get());
}

ShortcutBinder::~ShortcutBinder() {
    for (auto& [key, binding] : impl->bindings)
        impl->ungrab(binding.grabs);
    // At process end the application may already be gone.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(impl.get());
}

ShortcutBinder* ShortcutBinder::shared() {
    // Made once the application exists, with its own X connection, and kept
    // for the life of the process like the application's other services.
    static ShortcutBinder* binder = nullptr;
    static bool decided = false;
    // Before a GUI application exists this returns null without deciding; after the first real
    // attempt, even a failed one, the result stays fixed.
    if (decided || !qGuiApp)
        return binder;
    decided = true;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || xcb_connection_has_error(connection))
        return nullptr;
    // The first screen's root window receives all the grabs.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen)
        binder = new ShortcutBinder(std::make_unique<Impl>(connection, screen->root));
    return binder;
}

ShortcutBinder::Result ShortcutBinder::bindShortcutWithDefaultsKey(const std::string& key,
                                                                   std::function<void()> keyDown,
                                                                   std::function<void()> keyUp) {
    // Breaking first removes the old observer and grabs for this key.
    breakBindingWithDefaultsKey(key);
    Impl::Binding& binding = impl->bindings[key];
    binding.keyDown = std::move(keyDown);
    binding.keyUp = std::move(keyUp);
    binding.store = &UserDefaults::standard();
    Impl* state = impl.get();
    // The observer captures Impl and the key rather than the binding, because the map entry may be
    // erased; it is looked up each time.
    binding.observer = binding.store->addObserver(key, [state, key] {
        auto follow = [state, key] {
            auto found = state->bindings.find(key);
            if (found != state->bindings.end())
                state->rebind(key, found->second);
        };
        // Defaults may notify off the main thread, and rebinding touches X and the map, so it
        // moves to the main thread.
        if (Dispatch::isMainThread())
            follow();
        else
            Dispatch::main(follow);
    });
    impl->rebind(key, binding);
    return binding.state;
}

void ShortcutBinder::breakBindingWithDefaultsKey(const std::string& key) {
    auto found = impl->bindings.find(key);
    if (found == impl->bindings.end())
        return;
    impl->ungrab(found->second.grabs);
    found->second.store->removeObserver(found->second.observer);
    impl->bindings.erase(found);
}

ShortcutBinder::Result ShortcutBinder::bindingState(const std::string& key) const {
    auto found = impl->bindings.find(key);
    return found == impl->bindings.end() ? Result::NoShortcut : found->second.state;
}

ShortcutBinder::Result ShortcutBinder::availability(const KeyShortcut& shortcut,
                                                    const std::string& key) {
    // Another key's binding answers Taken without asking the server.
    if (impl->heldByAnotherKey(shortcut, key))
        return Result::Taken;
    auto own = impl->bindings.find(key);
    // A trial of this key's own shortcut would succeed, and its ungrab would then release the real
    // grabs, so it answers Bound first.
    if (own != impl->bindings.end() && own->second.state == Result::Bound &&
        own->second.shortcut == shortcut)
        return Result::Bound;
    // Ask the X server: a trial grab, released at once.
    std::vector<Grab> trial;
    const Result result = impl->grab(shortcut, trial);
    impl->ungrab(trial);
    return result;
}

void ShortcutBinder::pause() {
    // Only the first pause releases grabs; binding states are left as they are.
    if (impl->paused++ == 0)
        for (auto& [key, binding] : impl->bindings)
            impl->ungrab(binding.grabs);
}

void ShortcutBinder::resume() {
    // A resume without a pause is ignored. Only the last one rebinds, rereading each key's stored
    // shortcut.
    if (impl->paused == 0 || --impl->paused > 0)
        return;
    for (auto& [key, binding] : impl->bindings)
        impl->rebind(key, binding);
}
