#pragma once

#include <QKeyCombination>
#include <QString>

#include <cstdint>
#include <optional>
#include <string>

// One global shortcut: a key with its modifiers. Stored in the settings as
// the portable text of a key sequence ("Ctrl+Alt+Space"), which a person can
// read and edit in the settings file.
class KeyShortcut {
public:
    KeyShortcut(Qt::Key key, Qt::KeyboardModifiers modifiers);

    // nullopt for an empty text, a text that is no key sequence, a sequence of
    // more than one combination, or a key that has no X key symbol.
    static std::optional<KeyShortcut> fromStoredText(const std::string& text);
    // The shortcut a key press records; nullopt when the press cannot be one:
    // a modifier key alone, a key without X key symbol, or a key that types
    // text (letters, digits, space, punctuation) with no modifier but Shift.
    static std::optional<KeyShortcut> fromKeyPress(int key, Qt::KeyboardModifiers modifiers);

    Qt::Key key() const { return combination.key(); }
    // Shift, Control, Alt and Meta only.
    Qt::KeyboardModifiers modifiers() const { return combination.keyboardModifiers(); }

    std::string storedText() const;
    // The desktop's usual notation ("Ctrl+Alt+Space").
    QString nativeText() const;
    // The X key symbol of the key (letters as lower case).
    std::uint32_t keysym() const;

    bool operator==(const KeyShortcut& other) const { return combination == other.combination; }

private:
    static std::optional<std::uint32_t> keysymOf(int key);

    QKeyCombination combination;
};
