// Global shortcuts on a real X server: keys pressed with xdotool reach the
// binder's actions whatever lock is on; a shortcut held by another X client is
// reported as taken; a binding follows its settings key and the keyboard
// mapping; the recorder stores what is typed into it.
#include "interface/prefs/PrefsWindowController.h"
#include "platform/desktop/ShortcutBinder.h"
#include "platform/desktop/ShortcutRecorder.h"
#include "platform/files/UserDefaults.h"
#include "support/TestSupport.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;
using TestSupport::runUntil;

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Counts the key releases that reach this program from the X server. A grabbed
// key's release comes to the grabbing client after its press, so once it has
// come, whatever the press set off has been handed over.
class KeyReleases : public QAbstractNativeEventFilter {
public:
    KeyReleases() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~KeyReleases() override { QCoreApplication::instance()->removeNativeEventFilter(this); }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "xcb_generic_event_t" &&
            (static_cast<xcb_generic_event_t*>(message)->response_type & 0x7f) == XCB_KEY_RELEASE)
            ++count;
        return false;
    }
    int count = 0;
};

bool press(const QString& keys) {
    return run("xdotool", {"key", keys});
}

// Another X client, holding a key grab of its own on the root window.
class OtherClient {
public:
    OtherClient() : connection(xcb_connect(nullptr, nullptr)) {
        root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(connection); }

    // Grabs the key of the letter with Control and Alt (Mod1), as a desktop's
    // own shortcut would; true when the server granted it.
    bool grabControlAlt(char letter) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
        xcb_keycode_t* keycodes = xcb_key_symbols_get_keycode(symbols, xcb_keysym_t(letter));
        const xcb_keycode_t keycode = keycodes ? keycodes[0] : 0;
        free(keycodes);
        xcb_key_symbols_free(symbols);
        xcb_generic_error_t* error = xcb_request_check(
            connection,
            xcb_grab_key_checked(connection, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                 keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        free(error);
        return keycode != 0 && error == nullptr;
    }

private:
    xcb_connection_t* connection;
    xcb_window_t root = 0;
};

class GlobalShortcutTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        binder = ShortcutBinder::shared();
        ASSERT_NE(binder, nullptr);
    }

    void TearDown() override {
        binder->breakBindingWithDefaultsKey("kShowShortcut");
        binder->breakBindingWithDefaultsKey("kShowShortcutMemory");
        // The X server is shared by the suite: no lock stays on, J and L keep their keys.
        run("xmodmap", {"-e", "keycode 44 = j J", "-e", "keycode 46 = l L"});
        SandboxTest::TearDown();
    }

    // Shows the recorder in its own active window and starts recording.
    static bool startRecording(ShortcutRecorder& recorder) {
        recorder.show();
        recorder.activateWindow();
        if (!runUntil([&] { return recorder.isActiveWindow(); }))
            return false;
        recorder.startRecording();
        return recorder.isRecording();
    }

    // Binds key to an action that counts its presses.
    ShortcutBinder::Result bindCounting(const std::string& key, int& presses) {
        return binder->bindShortcutWithDefaultsKey(key, [&presses] { ++presses; });
    }

    // Whether pressing keys runs the action counted in presses (once).
    bool fires(const QString& keys, int& presses) {
        const int before = presses;
        const int releasedBefore = releases.count;
        if (!press(keys))
            return false;
        // Keys that should not fire are given the same two seconds to.
        runUntil([&] { return presses != before && releases.count != releasedBefore; }, 2s);
        // A second run the one press set off would be queued by now.
        TestSupport::drainMainQueue();
        return presses == before + 1;
    }

    ShortcutBinder* binder = nullptr;
    KeyReleases releases;
};

} // namespace

TEST_F(GlobalShortcutTest, StoredShortcutFiresWhateverLockIsOn) {
    UserDefaults::standard().setString("kShowShortcut", "Ctrl+Alt+J");
    int presses = 0;
    ASSERT_EQ(bindCounting("kShowShortcut", presses), ShortcutBinder::Result::Bound);

    EXPECT_TRUE(fires("ctrl+alt+j", presses));
    // Another modifier makes another shortcut.
    EXPECT_FALSE(fires("ctrl+alt+shift+j", presses));

    for (const QString lock : {"Num_Lock", "Caps_Lock"}) {
        SCOPED_TRACE(lock.toStdString());
        ASSERT_TRUE(press(lock));
        EXPECT_TRUE(fires("ctrl+alt+j", presses));
        ASSERT_TRUE(press(lock));
    }
    ASSERT_TRUE(press("Num_Lock"));
    ASSERT_TRUE(press("Caps_Lock"));
    EXPECT_TRUE(fires("ctrl+alt+j", presses));
    ASSERT_TRUE(press("Num_Lock"));
    ASSERT_TRUE(press("Caps_Lock"));
}

TEST_F(GlobalShortcutTest, ShortcutHeldByAnotherClientIsTaken) {
    OtherClient other;
    ASSERT_TRUE(other.grabControlAlt('k'));
    const auto shortcut = KeyShortcut::fromStoredText("Ctrl+Alt+K");
    ASSERT_TRUE(shortcut);
    EXPECT_EQ(binder->availability(*shortcut, "kShowShortcut"), ShortcutBinder::Result::Taken);

    UserDefaults::standard().setString("kShowShortcut", "Ctrl+Alt+K");
    int presses = 0;
    EXPECT_EQ(bindCounting("kShowShortcut", presses), ShortcutBinder::Result::Taken);
    EXPECT_EQ(binder->bindingState("kShowShortcut"), ShortcutBinder::Result::Taken);

    // The recorder says so and keeps the old shortcut.
    UserDefaults::standard().setString("kShowShortcut", "Ctrl+Alt+J");
    ShortcutRecorder recorder;
    recorder.setAssociatedUserDefaultsKey("kShowShortcut");
    ASSERT_TRUE(startRecording(recorder));
    ASSERT_TRUE(press("ctrl+alt+k"));
    ASSERT_TRUE(runUntil([&] { return recorder.displayText().contains("taken"); }, 2s))
        << recorder.displayText().toStdString();
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(UserDefaults::standard().stringForKey("kShowShortcut"), "Ctrl+Alt+J");
}

TEST_F(GlobalShortcutTest, RecordedShortcutIsStoredAndFires) {
    int presses = 0;
    ASSERT_EQ(bindCounting("kShowShortcutMemory", presses), ShortcutBinder::Result::NoShortcut);

    ShortcutRecorder recorder;
    recorder.setAssociatedUserDefaultsKey("kShowShortcutMemory");
    ASSERT_TRUE(startRecording(recorder));
    ASSERT_TRUE(press("ctrl+alt+l"));
    ASSERT_TRUE(runUntil([&] { return !recorder.isRecording(); }, 2s));
    EXPECT_EQ(UserDefaults::standard().stringForKey("kShowShortcutMemory"), "Ctrl+Alt+L");
    EXPECT_EQ(recorder.displayText(), "Ctrl+Alt+L");

    EXPECT_EQ(binder->bindingState("kShowShortcutMemory"), ShortcutBinder::Result::Bound);
    EXPECT_TRUE(fires("ctrl+alt+l", presses));

    // Recording again releases the grab, so the same keys reach the recorder
    // and are kept, not taken from ourselves.
    recorder.startRecording();
    ASSERT_TRUE(press("ctrl+alt+l"));
    ASSERT_TRUE(runUntil([&] { return !recorder.isRecording(); }, 2s));
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(fires("ctrl+alt+l", presses));
}

TEST_F(GlobalShortcutTest, BindingFollowsItsKeyAndBreaksAlone) {
    UserDefaults::standard().setString("kShowShortcut", "Ctrl+Alt+J");
    UserDefaults::standard().setString("kShowShortcutMemory", "Ctrl+Alt+L");
    int browser = 0;
    int memory = 0;
    ASSERT_EQ(bindCounting("kShowShortcut", browser), ShortcutBinder::Result::Bound);
    ASSERT_EQ(bindCounting("kShowShortcutMemory", memory), ShortcutBinder::Result::Bound);

    // Another shortcut stored under the key: the old one no longer fires.
    UserDefaults::standard().setString("kShowShortcut", "Ctrl+Alt+U");
    EXPECT_FALSE(fires("ctrl+alt+j", browser));
    EXPECT_TRUE(fires("ctrl+alt+u", browser));
    // The other key's shortcut of ours counts as taken.
    EXPECT_EQ(binder->availability(*KeyShortcut::fromStoredText("Ctrl+Alt+L"), "kShowShortcut"),
              ShortcutBinder::Result::Taken);

    // Breaking one binding releases its grabs only: another client may take
    // them now, and the other binding still fires.
    binder->breakBindingWithDefaultsKey("kShowShortcut");
    EXPECT_FALSE(fires("ctrl+alt+u", browser));
    EXPECT_TRUE(OtherClient().grabControlAlt('u'));
    EXPECT_TRUE(fires("ctrl+alt+l", memory));

    // A key the keyboard does not have binds nothing.
    UserDefaults::standard().setString("kShowShortcutMemory", "Ctrl+F35");
    EXPECT_EQ(binder->bindingState("kShowShortcutMemory"), ShortcutBinder::Result::NoKey);
    UserDefaults::standard().setString("kShowShortcutMemory", "Ctrl+Alt+L");
    EXPECT_EQ(binder->bindingState("kShowShortcutMemory"), ShortcutBinder::Result::Bound);

    // Removing the stored shortcut leaves nothing grabbed.
    UserDefaults::standard().removeObject("kShowShortcutMemory");
    EXPECT_EQ(binder->bindingState("kShowShortcutMemory"), ShortcutBinder::Result::NoShortcut);
    EXPECT_FALSE(fires("ctrl+alt+l", memory));
}

TEST_F(GlobalShortcutTest, BindingFollowsTheKeyboardMapping) {
    UserDefaults::standard().setString("kShowShortcut", "Ctrl+Alt+J");
    int presses = 0;
    ASSERT_EQ(bindCounting("kShowShortcut", presses), ShortcutBinder::Result::Bound);
    // A layout that swaps J and L: J now lives on another key.
    ASSERT_TRUE(run("xmodmap", {"-e", "keycode 44 = l L", "-e", "keycode 46 = j J"}));
    // The binder grabs again when the server tells it of the new mapping;
    // pressed until it does, with a generous deadline.
    EXPECT_TRUE(runUntil([&] { return fires("ctrl+alt+j", presses); }, 20s));
    // The key that typed J before is L now, and no shortcut.
    EXPECT_FALSE(fires("ctrl+alt+l", presses));
}

TEST_F(GlobalShortcutTest, RemovedShortcutStaysRemovedOverTheDefaultAndARestart) {
    // The application registers its default shortcut; the user removes it.
    // (O: a key the other tests leave mapped as it was.)
    UserDefaults::standard().registerDefaults({{"kShowShortcut", Value("Ctrl+Alt+O")}});
    int presses = 0;
    ASSERT_EQ(bindCounting("kShowShortcut", presses), ShortcutBinder::Result::Bound);
    ASSERT_TRUE(fires("ctrl+alt+o", presses));

    ShortcutRecorder recorder;
    recorder.setAssociatedUserDefaultsKey("kShowShortcut");
    recorder.clearShortcut();
    EXPECT_EQ(recorder.displayText(), "Record Shortcut");
    // Released at once: the key no longer fires, and another client may take it.
    EXPECT_EQ(binder->bindingState("kShowShortcut"), ShortcutBinder::Result::NoShortcut);
    EXPECT_FALSE(fires("ctrl+alt+o", presses));
    EXPECT_TRUE(OtherClient().grabControlAlt('o'));

    // The next start reads the settings file with the default registered
    // again: still no shortcut.
    // (What follows the old store lets go of it first.)
    recorder.setAssociatedUserDefaultsKey("");
    binder->breakBindingWithDefaultsKey("kShowShortcut");
    auto next = std::make_shared<UserDefaults>(UserDefaults::standardPath());
    next->registerDefaults({{"kShowShortcut", Value("Ctrl+Alt+O")}});
    UserDefaults::setStandard(next);
    int after = 0;
    EXPECT_EQ(bindCounting("kShowShortcut", after), ShortcutBinder::Result::NoShortcut);
    EXPECT_FALSE(fires("ctrl+alt+o", after));
    ShortcutRecorder restarted;
    restarted.setAssociatedUserDefaultsKey("kShowShortcut");
    EXPECT_EQ(restarted.displayText(), "Record Shortcut");
}

TEST_F(GlobalShortcutTest, PreferencesMarkAShortcutTakenByAnotherProgramWithoutGrowing) {
    OtherClient other;
    ASSERT_TRUE(other.grabControlAlt('k'));
    UserDefaults::standard().setString("kShowShortcut", "Ctrl+Alt+K");
    int presses = 0;
    ASSERT_EQ(bindCounting("kShowShortcut", presses), ShortcutBinder::Result::Taken);

    PrefsWindowController prefs;
    prefs.showWindow();
    QWidget* window = prefs.window();
    ASSERT_TRUE(runUntil([&] { return window->isActiveWindow(); }));
    ShortcutRecorder* field = prefs.showShortcutKeyView;
    ASSERT_TRUE(field);
    EXPECT_TRUE(field->isMarkedTaken());
    EXPECT_TRUE(field->displayText().contains("taken")) << field->displayText().toStdString();
    EXPECT_FALSE(prefs.showShortcutMemoryKeyView->isMarkedTaken());
    const int width = window->width();
    if (const char* shots = std::getenv("QM_SCREENSHOT_DIR"))
        window->grab().save(QString::fromLocal8Bit(shots) + "/prefs-taken.png");

    // Recording a shortcut that is taken too says so, and the window keeps its width.
    field->startRecording();
    ASSERT_TRUE(field->isRecording());
    ASSERT_TRUE(press("ctrl+alt+k"));
    ASSERT_TRUE(runUntil([&] { return field->displayText().contains("is taken"); }, 2s));
    ASSERT_TRUE(TestSupport::drainMainQueue());
    EXPECT_EQ(window->width(), width);
    if (const char* shots = std::getenv("QM_SCREENSHOT_DIR"))
        window->grab().save(QString::fromLocal8Bit(shots) + "/prefs-recording-taken.png");

    // A free shortcut recorded in its place is no longer marked.
    ASSERT_TRUE(press("ctrl+alt+j"));
    ASSERT_TRUE(runUntil([&] { return !field->isRecording(); }, 2s));
    EXPECT_TRUE(runUntil([&] { return !field->isMarkedTaken(); }, 2s));
    EXPECT_EQ(field->displayText(), "Ctrl+Alt+J");
    EXPECT_EQ(window->width(), width);
}
