// The search window's list on a real X server: Control with the key in the
// position of C copies the selected URL whatever letter the layout puts there.
#include "interface/search/JumpWindowController.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

bool run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// The clipboard's text as another program reads it; our process owns the
// clipboard, so the event loop runs while the reader waits.
QString clipboardText() {
    QProcess reader;
    reader.start("xclip", {"-o", "-selection", "clipboard"});
    TestSupport::runUntil([&] { return reader.state() == QProcess::NotRunning; });
    return QString::fromUtf8(reader.readAllStandardOutput());
}

// Counts the presses of one key that reach any widget of this program.
class KeyPresses : public QObject {
public:
    explicit KeyPresses(int counted) : key(counted) { qApp->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == key)
            ++count;
        return false;
    }
    const int key;
    int count = 0;
};

} // namespace

class SearchWindowKeysTest : public SandboxTest {
protected:
    void TearDown() override {
        // The X server is shared by the suite: give C and J back their keys.
        run("xmodmap", {"-e", "keycode 54 = c C", "-e", "keycode 44 = j J"});
        SandboxTest::TearDown();
    }
};

TEST_F(SearchWindowKeysTest, ControlWithTheKeyOfCCopiesOnAnyLayout) {
    // A layout that swaps C and J: the key in C's position now types J.
    ASSERT_TRUE(run("xmodmap", {"-e", "keycode 54 = j J", "-e", "keycode 44 = c C"}));

    JumpWindowController controller;
    controller.showWindow(nullptr);
    QWidget* window = controller.window();
    ASSERT_TRUE(TestSupport::runUntil([&] { return window->isActiveWindow(); }));
    Mark remembered;
    remembered.url = "https://copied.example/path?q=1";
    remembered.source = Mark::Source::Memory;
    controller.memoryMarks = {remembered};
    controller.refreshMarks();
    controller.reloadData();

    ASSERT_TRUE(run("xdotool", {"key", "Down"}));
    ASSERT_TRUE(TestSupport::runUntil([&] { return controller.tableView->hasFocus(); }));

    // Control with the letter C, now on another key: the list handles it
    // (nothing is copied, the window stays).
    ASSERT_TRUE(run("xdotool", {"key", "ctrl+c"}));
    // Shift, which does nothing here, comes after it: once Shift arrived, so
    // had Control with C.
    KeyPresses shift(Qt::Key_Shift);
    ASSERT_TRUE(run("xdotool", {"key", "shift"}));
    ASSERT_TRUE(TestSupport::runUntil([&] { return shift.count > 0; }));
    EXPECT_TRUE(window->isVisible());

    // Control with the key in C's position, typing J: copies and closes.
    ASSERT_TRUE(run("xdotool", {"key", "ctrl+j"}));
    ASSERT_TRUE(TestSupport::runUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(clipboardText(), "https://copied.example/path?q=1");
}
