/*
 * Converts between a key with its modifiers, its portable and native texts, and its X key symbol.
 * Both factories accept a key only when keysymOf finds a symbol for it. The constructor masks the
 * modifiers down to Shift, Control, Alt and Meta, so stored, recorded and compared shortcuts all
 * carry the same modifier set.
 */
#include "platform/desktop/KeyShortcut.h"

#include <QKeySequence>

#include <utility>

namespace {

// Every other Qt modifier, such as the keypad flag, is dropped in the constructor and never
// reaches the stored text or the comparison.
constexpr Qt::KeyboardModifiers shortcutModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Keys outside Latin-1 that a shortcut may use, with their X key symbols.
constexpr std::pair<int, std::uint32_t> specialKeys[] = {
    {Qt::Key_Escape, 0xff1b},    {Qt::Key_Tab, 0xff09},        {Qt::Key_Backtab, 0xfe20},
    {Qt::Key_Backspace, 0xff08}, {Qt::Key_Return, 0xff0d},     {Qt::Key_Enter, 0xff8d},
    {Qt::Key_Insert, 0xff63},    {Qt::Key_Delete, 0xffff},     {Qt::Key_Pause, 0xff13},
    {Qt::Key_Print, 0xff61},     {Qt::Key_Home, 0xff50},       {Qt::Key_End, 0xff57},
    {Qt::Key_Left, 0xff51},      {Qt::Key_Up, 0xff52},         {Qt::Key_Right, 0xff53},
    {Qt::Key_Down, 0xff54},      {Qt::Key_PageUp, 0xff55},     {Qt::Key_PageDown, 0xff56},
    {Qt::Key_Menu, 0xff67},      {Qt::Key_ScrollLock, 0xff14},
};

bool isFunctionKey(int key) {
    return key >= Qt::Key_F1 && key <= Qt::Key_F35;
}

} // namespace

KeyShortcut::KeyShortcut(Qt::Key key, Qt::KeyboardModifiers modifiers)
    : combination(modifiers & shortcutModifiers, key) {}

std::optional<std::uint32_t> KeyShortcut::keysymOf(int key) {
    // Latin-1 keys have the key symbol of their character; Qt names letters
    // by their capitals, X by the small letter the key types.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return static_cast<std::uint32_t>(key - Qt::Key_A + 'a');
    // Latin-1 keys map to themselves, except the capitals 0xc0 to 0xde, which the next line
    // lowers; 0xd7 sits in that range but has no small form, so it stays as it is.
    if (key >= 0x20 && key <= 0xff && !(key >= 0xc0 && key <= 0xde && key != 0xd7))
        return static_cast<std::uint32_t>(key);
    // Shifted by 0x20 to the small letter, so 0xc0 gives 0xe0.
    if (key >= 0xc0 && key <= 0xde)
        return static_cast<std::uint32_t>(key + 0x20);
    // F1 gives 0xffbe and each later function key counts up from there, so F12 gives 0xffc9.
    if (isFunctionKey(key))
        return static_cast<std::uint32_t>(0xffbe + (key - Qt::Key_F1));
    for (const auto& [qtKey, keysym] : specialKeys)
        if (qtKey == key)
            return keysym;
    return std::nullopt;
}

std::optional<KeyShortcut> KeyShortcut::fromStoredText(const std::string& text) {
    const QKeySequence sequence =
        QKeySequence::fromString(QString::fromStdString(text), QKeySequence::PortableText);
    // Rejects an empty text as well as a sequence of several chords such as "Ctrl+A, Ctrl+B".
    if (sequence.count() != 1)
        return std::nullopt;
    const QKeyCombination stored = sequence[0];
    if (stored.key() == Qt::Key_unknown || !keysymOf(stored.key()))
        return std::nullopt;
    return KeyShortcut(stored.key(), stored.keyboardModifiers());
}

std::optional<KeyShortcut> KeyShortcut::fromKeyPress(int key, Qt::KeyboardModifiers modifiers) {
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return std::nullopt;
    default:
        break;
    }
    if (!keysymOf(key))
        return std::nullopt;
    // A key that types text is a shortcut only with Control, Alt or Meta, so
    // recording never takes a plain letter away from every application.
    const bool typesText = key >= 0x20 && key <= 0xff;
    // Ctrl+A is accepted and Shift+A is not; keys above Latin-1, such as F5 or Escape, need no
    // modifier.
    if (typesText && !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return std::nullopt;
    return KeyShortcut(static_cast<Qt::Key>(key), modifiers);
}

std::string KeyShortcut::storedText() const {
    return QKeySequence(combination).toString(QKeySequence::PortableText).toStdString();
}

QString KeyShortcut::nativeText() const {
    return QKeySequence(combination).toString(QKeySequence::NativeText);
}

std::uint32_t KeyShortcut::keysym() const {
    // Gives 0 only for a key with no symbol, which only the public constructor can produce.
    return keysymOf(combination.key()).value_or(0);
}
