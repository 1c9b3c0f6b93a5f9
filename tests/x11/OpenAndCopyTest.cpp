// What the search window and the URL template window hand to the desktop, and
// what a copy leaves on the X clipboard. The desktop's opener is a stand-in
// first on PATH that records the URLs it is given.
#include "interface/search/JumpWindowController.h"
#include "interface/template/InputWindowController.h"
#include "platform/files/UserDefaults.h"
#include "support/BookmarksSupport.h"
#include "support/RecordingOpener.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QProcess>
#include <QTest>
#include <QWindow>

#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using TestSupport::loadCustomBookmarks;
using TestSupport::runUntil;
using Lines = std::vector<std::string>;

class OpenAndCopyTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        opener = std::make_unique<RecordingOpener>(root + "/opened.log");
        controller.inputWindowController = &input;
    }

    // Xvfb runs no window manager, and Qt's own request for the focus carries
    // the time of the last X event it saw, which the server ignores once the
    // focus moved later (a user's key press would bring a fresh time). So the
    // test gives the focus the way a window manager does.
    static void focusAsWindowManager(QWidget* window) {
        ASSERT_TRUE(runUntil(
            [&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        QProcess xdotool;
        xdotool.start("xdotool", {"windowfocus", "--sync", QString::number(window->winId())});
        runUntil([&] { return xdotool.state() == QProcess::NotRunning; });
        ASSERT_TRUE(runUntil([&] { return window->isActiveWindow(); }));
    }

    void show(const std::string& query) {
        ASSERT_TRUE(runUntil([&] { return !Bookmarks::shared().isRefreshing(); }));
        // When a window hides, the window manager gives the focus to another
        // one; Qt only tells its widgets about an activation after such a change.
        elsewhere.show();
        focusAsWindowManager(&elsewhere);
        controller.mode = JumpWindowController::Mode::Browser;
        controller.showWindow(nullptr);
        focusAsWindowManager(controller.window());
        controller.searchField->clear();
        QTest::keyClicks(controller.searchField, QString::fromStdString(query));
    }

    // The URLs handed to the opener so far, once it has been given count of them.
    Lines opened(std::size_t count) { return opener->opened(count); }

    std::unique_ptr<RecordingOpener> opener;
    QWidget elsewhere;
    InputWindowController input;
    JumpWindowController controller;
};

TEST_F(OpenAndCopyTest, ReturnHandsTheBookmarkToTheDesktopUnlessItIsNoUrl) {
    loadCustomBookmarks(
        "Alpha,https://alpha.example/a?b=c%20d#top\nSpaced,https://x.example/a b\n");
    show("spaced");
    QTest::keyClick(controller.searchField, Qt::Key_Return);
    show("alpha");
    QTest::keyClick(controller.searchField, Qt::Key_Return);
    EXPECT_EQ(opened(1), Lines{"https://alpha.example/a?b=c%20d#top"});
}

// Remembered addresses open as a browser's address bar reads them; what
// opens nothing is not counted as opened.
TEST_F(OpenAndCopyTest, WwwAndEmailAddressesOpenAndOnlyWhatOpensIsCounted) {
    loadCustomBookmarks("Debian,www.debian.org/releases\n"
                        "Port,WWW.port.example:8080/x\n"
                        "Jane,jane.doe@example.com\n"
                        "Script,javascript:alert(1)\n"
                        "Spaced,https://x.example/a b\n");
    for (const char* query : {"script", "spaced", "debian", "port", "jane"}) {
        show(query);
        QTest::keyClick(controller.searchField, Qt::Key_Return);
    }
    EXPECT_EQ(opened(3), (Lines{"https://www.debian.org/releases",
                                "https://www.port.example:8080/x", "mailto:jane.doe@example.com"}));
    const UserDefaults& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.integerForKey("useCount-www.debian.org/releases"), 1);
    EXPECT_EQ(defaults.integerForKey("useCount-jane.doe@example.com"), 1);
    EXPECT_EQ(defaults.integerForKey("useCount-javascript:alert(1)"), 0);
    EXPECT_EQ(defaults.integerForKey("useCount-https://x.example/a b"), 0);
}

// A bookmark with letters beyond ASCII opens as a browser reads it.
TEST_F(OpenAndCopyTest, ANonAsciiBookmarkOpensEncoded) {
    loadCustomBookmarks("Mail,https://mail.example/caf\u00E9?id=85150\n"
                        "Books,https://b\u00FCcher.example/\u00FC\n");
    show("mail");
    QTest::keyClick(controller.searchField, Qt::Key_Return);
    show("books");
    QTest::keyClick(controller.searchField, Qt::Key_Return);
    EXPECT_EQ(opened(2), (Lines{"https://mail.example/caf%C3%A9?id=85150",
                                "https://xn--bcher-kva.example/%C3%BC"}));
}

TEST_F(OpenAndCopyTest, ControlReturnSearchesTheWebForTheTrimmedText) {
    loadCustomBookmarks("Alpha,https://alpha.example/\n");
    for (const char* query : {"   ", "  rust  borrow checker ", "c++ & go#1", "café"}) {
        show("");
        // Typed as text, since not every character has a key of its own.
        QTest::sendKeyEvent(QTest::Click, controller.searchField, Qt::Key_unknown,
                            QString::fromUtf8(query), Qt::NoModifier);
        QTest::keyClick(controller.searchField, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_FALSE(controller.window()->isVisible());
    }
    EXPECT_EQ(opened(3), (Lines{"https://www.google.com/search?q=rust%20%20borrow%20checker",
                                "https://www.google.com/search?q=c%2B%2B%20%26%20go%231",
                                "https://www.google.com/search?q=caf%C3%A9"}));
}

TEST_F(OpenAndCopyTest, TheTemplateWindowOpensTheFilledUrl) {
    loadCustomBookmarks("Find,find:q=[?]&lang=[?]\nBroken,http://x y/[?]\n");
    QWidget other;
    other.show();

    // A fixed part with a space: nothing opens, the window closes, and the
    // application's other windows stay open.
    show("broken");
    QTest::keyClick(controller.searchField, Qt::Key_Return);
    focusAsWindowManager(input.window());
    QTest::keyClicks(input.textFields[0], "v");
    QTest::keyClick(input.textFields[0], Qt::Key_Return);
    EXPECT_FALSE(input.window()->isVisible());
    EXPECT_TRUE(other.isVisible());

    show("find");
    QTest::keyClick(controller.searchField, Qt::Key_Return);
    focusAsWindowManager(input.window());
    ASSERT_TRUE(runUntil([&] { return QApplication::focusWidget() == input.textFields[0]; }));
    QTest::keyClicks(QApplication::focusWidget(), "a b&c");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::keyClicks(QApplication::focusWidget(), "fr");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(input.window()->isVisible());
    EXPECT_EQ(opened(1), Lines{"find:q=a%20b&c&lang=fr"});
}

TEST_F(OpenAndCopyTest, CopyLeavesTheUrlAsPlainTextOnTheClipboard) {
    loadCustomBookmarks("Alpha,https://alpha.example/\nBeta,https://beta.example/b?x=1\n");
    show("beta");
    QTest::keyClick(controller.searchField, Qt::Key_Down);
    ASSERT_TRUE(controller.tableView->hasFocus());
    // Control-C by the key's position on the keyboard, as the list reads it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier,
                    ArrowTableView::copyKeyScanCode, 0, 0, "\x03");
    QApplication::sendEvent(controller.tableView, &press);
    EXPECT_FALSE(controller.window()->isVisible());

    // Another X client reads it; this process must keep answering meanwhile.
    auto readClipboard = [](const QStringList& arguments) {
        QProcess xclip;
        xclip.start("xclip", arguments);
        runUntil([&] { return xclip.state() == QProcess::NotRunning; });
        return xclip.readAllStandardOutput().toStdString();
    };
    EXPECT_EQ(readClipboard({"-o", "-selection", "clipboard"}), "https://beta.example/b?x=1");
    const std::string targets = readClipboard({"-o", "-selection", "clipboard", "-t", "TARGETS"});
    EXPECT_NE(targets.find("text/plain"), std::string::npos) << targets;
    EXPECT_EQ(targets.find("text/uri-list"), std::string::npos) << targets;
}

} // namespace
