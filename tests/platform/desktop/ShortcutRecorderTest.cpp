/*
 * Tests keyboard shortcuts and the field that records them. KeyShortcut turns stored text, or a
 * key press with its modifiers, into a shortcut with an X keysym, and its storedText parses back
 * to the same shortcut. ShortcutRecorder is bound to the "kShowShortcut" user default. A click
 * starts recording, the first key press that makes a shortcut is stored and ends recording, and
 * the field shows whatever the default currently holds. Escape, Backspace, the clear button,
 * hiding and disabling each end or change recording in their own way.
 */
#include "platform/desktop/ShortcutRecorder.h"
#include "platform/desktop/KeyShortcut.h"
#include "platform/desktop/ShortcutBinder.h"
#include "platform/files/UserDefaults.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace {

TEST(KeyShortcutTest, StoredTextAndKeySymbols) {
    struct Case {
        const char* stored;
        // storedText, fed back to fromStoredText, must give an equal shortcut.
        std::optional<std::uint32_t> keysym; // nullopt: no shortcut
        const char* text;
    } cases[] = {
        {"Ctrl+Alt+Space", 0x20, "Ctrl+Alt+Space"},
        {"Ctrl+Alt+J", 'j', "Ctrl+Alt+J"},
        {"Meta+Shift+1", '1', "Meta+Shift+1"},
        {"F12", 0xffc9, "F12"},
        {"Ctrl+PgDown", 0xff56, "Ctrl+PgDown"},
        {"Alt+\xc3\x84", 0xe4, "Alt+\xc3\x84"}, // Ä: a Latin-1 letter, lower case for X
        {"", std::nullopt, ""},
        {"Ctrl+", std::nullopt, ""},
        {"Ctrl+A, Ctrl+B", std::nullopt, ""},
        {"not a shortcut at all", std::nullopt, ""},
        {"Ctrl+VolumeUp", std::nullopt, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto shortcut = KeyShortcut::fromStoredText(c.stored);
        ASSERT_EQ(shortcut.has_value(), c.keysym.has_value());
        if (!shortcut)
            continue;
        EXPECT_EQ(shortcut->keysym(), *c.keysym);
        EXPECT_EQ(shortcut->storedText(), c.text);
        EXPECT_EQ(KeyShortcut::fromStoredText(shortcut->storedText()), shortcut);
    }
}

TEST(KeyShortcutTest, WhatAKeyPressRecords) {
    // Shift alone does not make a typing key into a shortcut, but it does for keys such as Up; a
    // bare modifier or an unknown key records nothing.
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* recorded; // nullptr: nothing
    } cases[] = {
        {Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, "Ctrl+Alt+Space"},
        {Qt::Key_K, Qt::MetaModifier, "Meta+K"},
        {Qt::Key_F5, Qt::NoModifier, "F5"},
        {Qt::Key_Up, Qt::ShiftModifier, "Shift+Up"},
        // Keys that type text need Control, Alt or Meta.
        {Qt::Key_K, Qt::NoModifier, nullptr},
        {Qt::Key_K, Qt::ShiftModifier, nullptr},
        {Qt::Key_Space, Qt::ShiftModifier, nullptr},
        // A modifier alone is no shortcut yet.
        {Qt::Key_Control, Qt::ControlModifier, nullptr},
        {Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier, nullptr},
        {Qt::Key_unknown, Qt::ControlModifier, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const auto shortcut = KeyShortcut::fromKeyPress(c.key, c.modifiers);
        ASSERT_EQ(shortcut.has_value(), c.recorded != nullptr);
        if (shortcut) {
            EXPECT_EQ(shortcut->storedText(), c.recorded);
        }
    }
}

// Each test gets a shown recorder bound to "kShowShortcut" in a fresh sandbox. Its only
// QPushButton is the recording field and its only QToolButton clears the shortcut.
class ShortcutRecorderTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        recorder = std::make_unique<ShortcutRecorder>();
        recorder->setAssociatedUserDefaultsKey("kShowShortcut");
        recorder->show();
        field = recorder->findChild<QPushButton*>();
        clear = recorder->findChild<QToolButton*>();
        ASSERT_TRUE(field && clear);
    }
    void TearDown() override {
        // The recorder is destroyed before the sandbox is torn down, so it is gone before its
        // settings are.
        recorder.reset();
        SandboxTest::TearDown();
    }

    // Reads the value straight from the defaults, independent of what the recorder shows.
    std::optional<std::string> stored() const {
        return UserDefaults::standard().stringForKey("kShowShortcut");
    }

    std::unique_ptr<ShortcutRecorder> recorder;
    QPushButton* field = nullptr;
    QToolButton* clear = nullptr;
};

} // namespace

TEST_F(ShortcutRecorderTest, RecordsTheFirstShortcutTypedAndShowsIt) {
    // No X11 display here: there is no binder to ask, the shortcut is stored.
    ASSERT_EQ(ShortcutBinder::shared(), nullptr);
    EXPECT_EQ(recorder->displayText(), "Record Shortcut");
    EXPECT_FALSE(clear->isEnabled());

    field->click();
    ASSERT_TRUE(recorder->isRecording());
    EXPECT_EQ(recorder->displayText(), "Type Shortcut");
    // Keys that make no shortcut are not stored; held modifiers are shown.
    QTest::keyClick(field, Qt::Key_A);
    // A bare Control press is sent as its own event so the field shows the held modifier as
    // "Ctrl+" while it keeps waiting.
    QKeyEvent control(QEvent::KeyPress, Qt::Key_Control, Qt::ControlModifier);
    QApplication::sendEvent(field, &control);
    EXPECT_EQ(recorder->displayText(), "Ctrl+");
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_EQ(stored(), std::nullopt);

    QTest::keyClick(field, Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(stored(), "Ctrl+Alt+Space");
    EXPECT_EQ(recorder->displayText(), "Ctrl+Alt+Space");
    EXPECT_TRUE(clear->isEnabled());
}

TEST_F(ShortcutRecorderTest, EscapeKeepsBackspaceAndTheButtonClear) {
    // A default is registered, as the application does at start-up: clearing
    // must not let it answer again.
    UserDefaults::standard().registerDefaults({{"kShowShortcut", Value("Ctrl+Alt+Space")}});
    UserDefaults::standard().setString("kShowShortcut", "Ctrl+Alt+J");
    EXPECT_EQ(recorder->displayText(), "Ctrl+Alt+J");

    field->click();
    // Escape ends recording and keeps the old value.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(stored(), "Ctrl+Alt+J");

    field->click();
    // Backspace ends recording and stores the empty string.
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_FALSE(recorder->isRecording());
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(recorder->displayText(), "Record Shortcut");
    EXPECT_FALSE(clear->isEnabled());

    // The recorder follows changes to the default made elsewhere, not only its own.
    UserDefaults::standard().setString("kShowShortcut", "F9");
    EXPECT_EQ(recorder->displayText(), "F9");
    clear->click();
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(recorder->displayText(), "Record Shortcut");
}

TEST_F(ShortcutRecorderTest, HidingOrDisablingTheFieldEndsRecording) {
    recorder->startRecording();
    recorder->hide();
    EXPECT_FALSE(recorder->isRecording());
    recorder->show();
    recorder->startRecording();
    recorder->setEnabled(false);
    EXPECT_FALSE(recorder->isRecording());
}

TEST_F(ShortcutRecorderTest, AStoredTextThatIsNoShortcutShowsNone) {
    // Two chords do not parse, and an integer is not text, so both show as no shortcut.
    UserDefaults::standard().setString("kShowShortcut", "Ctrl+A, Ctrl+B");
    EXPECT_EQ(recorder->displayText(), "Record Shortcut");
    UserDefaults::standard().setInteger("kShowShortcut", 42);
    EXPECT_EQ(recorder->displayText(), "Record Shortcut");
}
