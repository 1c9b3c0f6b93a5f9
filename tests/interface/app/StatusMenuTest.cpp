// The status menu: its items in order, each sending its action, and the
// iCloud Tabs menu filled from the device table when it is shown.
#include "interface/app/StatusMenu.h"
#include "collection/model/CloudDevice.h"
#include "interface/app/AppDelegate.h"
#include "interface/editor/CustomBookmarksWindowController.h"
#include "interface/prefs/PrefsWindowController.h"
#include "interface/search/JumpWindowController.h"
#include "support/BookmarksSupport.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include "interface/about/AboutWindowController.h"
#include "interface/about/FAQWindowController.h"

using TestSupport::mark;

namespace {

struct DeviceSpec {
    std::string name;
    std::string uuid;
    std::vector<std::string> tabTitles;
};

// What a person sees in a menu: one line per item, "-" for a separator.
std::vector<std::string> titles(QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* item : menu->actions())
        out.push_back(item->isSeparator() ? "-" : item->text().toStdString());
    return out;
}

QAction* itemTitled(QMenu* menu, const QString& title) {
    for (QAction* item : menu->actions())
        if (item->text() == title)
            return item;
    return nullptr;
}

class StatusMenuTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        delegate = std::make_unique<AppDelegate>();
    }
    void TearDown() override {
        cloudDevices().clear();
        delegate.reset();
        SandboxTest::TearDown();
    }

    static void setDevices(const std::vector<DeviceSpec>& devices) {
        cloudDevices().clear();
        for (const DeviceSpec& d : devices) {
            std::vector<Mark> tabs;
            for (const std::string& title : d.tabTitles)
                tabs.push_back(mark(title, "https://" + d.uuid + ".example/" + title,
                                    Mark::Source::CloudTabs, d.uuid));
            cloudDevices()[d.uuid] = std::make_shared<CloudDevice>(d.name, d.uuid, tabs);
        }
    }

    // The iCloud Tabs menu as shown: each device's title and the titles of
    // its submenu, shown in turn.
    std::vector<std::pair<std::string, std::vector<std::string>>> shownCloudTabs() {
        QMenu* menu = delegate->cloudTabsMenu;
        emit menu->aboutToShow();
        std::vector<std::pair<std::string, std::vector<std::string>>> shown;
        for (QAction* item : menu->actions()) {
            QMenu* tabs = item->menu();
            std::vector<std::string> tabTitles;
            if (tabs) {
                emit tabs->aboutToShow();
                tabTitles = titles(tabs);
            }
            shown.emplace_back(item->text().toStdString(), tabTitles);
        }
        return shown;
    }

    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(StatusMenuTest, MenuHoldsEveryActionInOrder) {
    QMenu* menu = delegate->statusBarMenu;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(titles(menu),
              (std::vector<std::string>{"Show Search Window", "iCloud Tabs", "-",
                                        "Custom Bookmarks…", "Preferences…", "-", "Help",
                                        "About Quillmote", "-", "Quit Quillmote"}));
    // The iCloud Tabs item holds the delegate's menu; the status menu has no
    // identifier, so it is never emptied as a device's would be.
    EXPECT_EQ(itemTitled(menu, "iCloud Tabs")->menu(), delegate->cloudTabsMenu);
    EXPECT_TRUE(menu->objectName().isEmpty());
    EXPECT_EQ(delegate->numberOfItemsInMenu(menu), -1);

    // Every item is enabled each time the menu opens.
    itemTitled(menu, "Preferences…")->setEnabled(false);
    emit menu->aboutToShow();
    for (QAction* item : menu->actions())
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();

    struct Case {
        const char* title;
        std::function<QWidget*()> window;
    };
    const Case cases[] = {
        {"Show Search Window", [&] { return delegate->jumpWindowController->window(); }},
        {"Custom Bookmarks…", [&] { return delegate->customBookmarksWindowController->window(); }},
        {"Preferences…", [&] { return delegate->prefsWindowController->window(); }},
        {"Help", [&] { return delegate->faqWindowController->window(); }},
        {"About Quillmote", [&] { return delegate->aboutWindowController->window(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        itemTitled(menu, c.title)->trigger();
        QWidget* window = c.window();
        EXPECT_TRUE(TestSupport::runUntil([&] { return window->isVisible(); }));
        window->hide();
    }
    // The search window comes up above every other window.
    EXPECT_TRUE(
        delegate->jumpWindowController->window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(StatusMenuTest, ReopenShowsTheSearchWindowInItsCurrentMode) {
    JumpWindowController& jump = *delegate->jumpWindowController;
    for (const auto mode :
         {JumpWindowController::Mode::Memory, JumpWindowController::Mode::Browser}) {
        jump.mode = mode;
        EXPECT_TRUE(delegate->applicationShouldHandleReopen());
        EXPECT_TRUE(jump.window()->isVisible());
        EXPECT_EQ(jump.mode, mode);
        jump.close();
    }
}

TEST_F(StatusMenuTest, QuitEndsTheEventLoop) {
    QMenu* menu = delegate->statusBarMenu;
    QAction* quit = itemTitled(menu, "Quit Quillmote");
    ASSERT_NE(quit, nullptr);
    QTimer::singleShot(0, menu, [menu, quit] {
        // Chosen in the open menu from the keyboard.
        menu->popup(QPoint(100, 100));
        menu->setActiveAction(quit);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    // Should the item not quit, the loop ends with another code.
    QTimer::singleShot(30000, qApp, [] { QApplication::exit(7); });
    EXPECT_EQ(QApplication::exec(), 0);
}

TEST_F(StatusMenuTest, CloudTabsListDevicesByNameWithTheirOwnTabs) {
    using Shown = std::vector<std::pair<std::string, std::vector<std::string>>>;
    struct Case {
        const char* what;
        std::vector<DeviceSpec> devices;
        Shown shown;
    };
    const Case cases[] = {
        {"no devices", {}, {}},
        {"a device without tabs", {{"Phone", "p", {}}}, {{"Phone", {}}}},
        {"code point order: upper case first",
         {{"beta", "b", {"b1"}}, {"Alpha", "A", {"A1", "A2"}}, {"alpha", "a", {}}},
         {{"Alpha", {"A1", "A2"}}, {"alpha", {}}, {"beta", {"b1"}}}},
        {"an ampersand stays a character",
         {{"Tom & Jerry", "t", {"Q&A"}}},
         {{"Tom && Jerry", {"Q&&A"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setDevices(c.devices);
        EXPECT_EQ(shownCloudTabs(), c.shown);
    }

    // Two devices of one name: both listed, each with its own tabs (the
    // submenus go by device uuid), in the order the table gives them.
    setDevices({{"Pad", "one", {"first"}}, {"Pad", "two", {"second"}}});
    const Shown shown = shownCloudTabs();
    ASSERT_EQ(shown.size(), 2u);
    const auto sorted = AppDelegate::sortDevicesByName(cloudDevices());
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(shown[i].first, "Pad");
        EXPECT_EQ(shown[i].second, std::vector<std::string>{sorted[i].second->tabs[0].title});
    }
    EXPECT_NE(shown[0].second, shown[1].second);

    // A name or title of any length ends in an ellipsis before the menu
    // grows wider than the screen.
    const std::string longText(400, 'w');
    setDevices({{longText, "long", {longText}}});
    const Shown elided = shownCloudTabs();
    ASSERT_EQ(elided.size(), 1u);
    for (const std::string& title : {elided[0].first, elided[0].second.at(0)}) {
        EXPECT_LT(title.size(), 200u);
        EXPECT_TRUE(title.ends_with("…")) << title;
    }
}

TEST_F(StatusMenuTest, StaleIndexesLeaveItemsBlank) {
    setDevices({{"Laptop", "l", {"one"}}});
    QMenu* cloud = delegate->cloudTabsMenu;
    QAction blank;
    EXPECT_TRUE(delegate->updateItem(cloud, &blank, 1));
    EXPECT_TRUE(delegate->updateItem(cloud, &blank, -1));
    EXPECT_TRUE(blank.text().isEmpty());
    EXPECT_EQ(blank.menu(), nullptr);

    QMenu device;
    device.setObjectName("l");
    EXPECT_EQ(delegate->numberOfItemsInMenu(&device), 1);
    EXPECT_TRUE(delegate->updateItem(&device, &blank, 1));
    EXPECT_TRUE(blank.text().isEmpty());
    EXPECT_TRUE(blank.objectName().isEmpty());
    EXPECT_TRUE(delegate->updateItem(&device, &blank, 0));
    EXPECT_EQ(blank.text(), "one");
    EXPECT_EQ(blank.objectName(), "https://l.example/one");

    // A device that went away between showings counts no tabs.
    QMenu gone;
    gone.setObjectName("gone");
    EXPECT_EQ(delegate->numberOfItemsInMenu(&gone), 0);
    QAction other;
    EXPECT_TRUE(delegate->updateItem(&gone, &other, 0));
    EXPECT_TRUE(other.text().isEmpty());

    // The table shrank since the last showing: the next one lists what is left.
    setDevices({{"Laptop", "l", {"one"}}, {"Desk", "d", {"two"}}});
    shownCloudTabs();
    setDevices({{"Desk", "d", {"two"}}});
    EXPECT_EQ(shownCloudTabs(),
              (std::vector<std::pair<std::string, std::vector<std::string>>>{{"Desk", {"two"}}}));
}

} // namespace
