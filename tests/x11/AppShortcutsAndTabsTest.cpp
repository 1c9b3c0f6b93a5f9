// The application on a real X server: the default shortcut and a newly
// recorded one show the search window in their mode, and a tab chosen in the
// iCloud Tabs menu goes to the desktop's opener (a stand-in first on PATH)
// without any window of ours coming up.
#include "collection/model/CloudDevice.h"
#include "interface/app/AppDelegate.h"
#include "platform/desktop/ShortcutBinder.h"
#include "platform/files/UserDefaults.h"
#include "support/BookmarksSupport.h"
#include "support/RecordingOpener.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using TestSupport::runUntil;
using Mode = JumpWindowController::Mode;

bool press(const QString& keys) {
    QProcess xdotool;
    xdotool.start("xdotool", {"key", keys});
    return xdotool.waitForFinished(10000) && xdotool.exitCode() == 0;
}

bool anyWindowVisible() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            return true;
    return false;
}

class AppShortcutsAndTabsTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Not the first launch: no FAQ window in the way.
        UserDefaults::standard().setInteger("kLaunchCount", 1);
        delegate = std::make_unique<AppDelegate>();
        delegate->applicationDidFinishLaunching();
    }
    void TearDown() override {
        delegate.reset();
        cloudDevices().clear();
        SandboxTest::TearDown();
    }

    // Whether pressing keys shows the search window in mode.
    bool shows(const QString& keys, Mode mode) {
        JumpWindowController& jump = *delegate->jumpWindowController;
        jump.close();
        // The other mode, so that the shortcut must set it.
        jump.mode = mode == Mode::Browser ? Mode::Memory : Mode::Browser;
        if (!press(keys))
            return false;
        runUntil([&] { return jump.window()->isVisible(); });
        return jump.window()->isVisible() && jump.mode == mode;
    }

    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppShortcutsAndTabsTest, DefaultShortcutsShowTheSearchWindowInTheirMode) {
    EXPECT_TRUE(shows("ctrl+alt+space", Mode::Browser));
    EXPECT_TRUE(shows("ctrl+alt+shift+space", Mode::Memory));
}

TEST_F(AppShortcutsAndTabsTest, ARecordedShortcutRebindsBothKeys) {
    ShortcutBinder* binder = ShortcutBinder::shared();
    ASSERT_NE(binder, nullptr);
    UserDefaults::standard().setString("kShowShortcutMemory", "Ctrl+Alt+L");
    ASSERT_TRUE(runUntil([&] {
        return binder->bindingState("kShowShortcutMemory") == ShortcutBinder::Result::Bound;
    }));
    EXPECT_EQ(binder->bindingState("kShowShortcut"), ShortcutBinder::Result::Bound);

    EXPECT_TRUE(shows("ctrl+alt+l", Mode::Memory));
    EXPECT_TRUE(shows("ctrl+alt+space", Mode::Browser));
    // The old Memory shortcut is free again.
    EXPECT_FALSE(shows("ctrl+alt+shift+space", Mode::Memory));
}

TEST_F(AppShortcutsAndTabsTest, AChosenTabOpensInTheBrowserAndShowsNoWindow) {
    RecordingOpener opener(root + "/opened.log");
    cloudDevices()["d"] = std::make_shared<CloudDevice>(
        "Desk", "d",
        std::vector<Mark>{
            TestSupport::mark("Not a URL", "not a url", Mark::Source::CloudTabs, "d"),
            TestSupport::mark("News", "https://news.example/a?b=1", Mark::Source::CloudTabs, "d")});
    QMenu* cloud = delegate->cloudTabsMenu;
    emit cloud->aboutToShow();
    ASSERT_EQ(cloud->actions().size(), 1);
    QMenu* tabs = cloud->actions()[0]->menu();
    ASSERT_NE(tabs, nullptr);
    emit tabs->aboutToShow();
    ASSERT_EQ(tabs->actions().size(), 2);

    // A tab whose URL does not parse, and senders that are no tab item, do nothing.
    tabs->actions()[0]->trigger();
    QAction blank;
    delegate->cloudTabSelected(&blank);
    delegate->cloudTabSelected(nullptr);
    tabs->actions()[1]->trigger();
    EXPECT_EQ(opener.opened(1), std::vector<std::string>{"https://news.example/a?b=1"});
    // The tab chosen again marks the end: its open is the only one after.
    tabs->actions()[1]->trigger();
    EXPECT_EQ(opener.opened(2).size(), 2u);
    ASSERT_TRUE(TestSupport::drainMainQueue());
    EXPECT_EQ(TestSupport::readFile(root + "/opened.log"),
              "https://news.example/a?b=1\nhttps://news.example/a?b=1\n");
    EXPECT_FALSE(anyWindowVisible());
}

} // namespace
