/*
 * Drives PrefsWindowController through its shown window as a user would: the fixture makes and
 * shows a fresh controller for each test, finds controls by object name, waits for the alert or
 * file panel the window puts up and clicks their buttons. The tests check that each control both
 * follows and writes its UserDefaults key, and that the copy button applies the port rule to the
 * start-page address. They check that the safariCheckBox and cloudTabsCheckBox clicks ask for file
 * access through an alert and then a file panel, with grants stored by saveFileAccess, and that
 * source changes rescan and refresh Bookmarks. They also check that the server box starts and
 * stops the server. All tests share UserDefaults::standard(), Bookmarks::shared() and
 * Server::shared(), so SetUp and TearDown both wait until no refresh is running.
 */
#include "interface/prefs/PrefsWindowController.h"

#include "collection/index/Bookmarks.h"
#include "collection/model/Constants.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/files/FileManager.h"
#include "platform/files/SecurityScopedBookmark.h"
#include "platform/files/UserDefaults.h"
#include "startpage/Server.h"
#include "support/LoopbackClient.h"
#include "support/PasteboardRead.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QSpinBox>

#include <memory>
#include <string>

namespace {

using TestSupport::runUntil;

// Each test gets the sandbox of SandboxTest (its home, configHome and settings file) plus one
// controller whose window is already on screen.
class PrefsWindowControllerTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // No refresh of an earlier test is still running.
        ASSERT_TRUE(runUntil([] { return !Bookmarks::shared().isRefreshing(); }));
        // The window is shown before the test body runs, so every findChild lookup works at once
        // and copyButton starts with its fresh label.
        controller = std::make_unique<PrefsWindowController>();
        controller->showWindow();
    }

    void TearDown() override {
        // The controller goes first, taking its window and any alert or panel with it. Only then
        // is the server stopped and the refresh started by a test's last click waited out, so the
        // next test's SetUp finds the shared objects idle.
        controller.reset();
        Server::shared().stop();
        ASSERT_TRUE(runUntil([] { return !Bookmarks::shared().isRefreshing(); }));
        SandboxTest::TearDown();
    }

    // Looks a control up by object name among all the window's descendants. When it is missing, a
    // non-fatal failure naming it is recorded and nullptr comes back, so callers assert on the
    // result before using it.
    template <typename T> T* control(const char* name) {
        T* found = controller->window()->findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // The alert or panel the window shows, once it is on screen.
    template <typename T> T* shown() {
        T* found = nullptr;
        // The wait's result is not checked: if the dialog never becomes visible, the last lookup
        // is returned, which may be null or a hidden dialog. Callers therefore assert on it.
        runUntil([&] {
            found = controller->window()->findChild<T*>();
            return found && found->isVisible();
        });
        return found;
    }
    QMessageBox* openAlert() { return shown<QMessageBox>(); }
    QFileDialog* openPanel() { return shown<QFileDialog>(); }

    // The panel's Open button, as the user clicks it.
    static void open(QFileDialog* panel) {
        // The Open button of the panel's own button box is clicked rather than calling accept()
        // directly. The assertion ends the helper early when the box or the button is absent.
        auto* buttons = panel->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(buttons && buttons->button(QDialogButtonBox::Open));
        buttons->button(QDialogButtonBox::Open)->click();
    }

    // The button whose text equals buttonText exactly is clicked, and only the first such one.
    // When none matches, a failure is recorded and the test goes on with the alert still open.
    static void answer(QMessageBox* alert, const char* buttonText) {
        for (QAbstractButton* button : alert->buttons())
            if (button->text() == buttonText) {
                button->click();
                return;
            }
        ADD_FAILURE() << "no button " << buttonText;
    }

    // A Chrome profile that appears after the index last looked, so a rescan
    // is seen in profilePaths(Chrome).
    std::string addChromeProfile() {
        // The file sits in a new profile folder under configHome, holding an empty object, so it
        // exists only from the moment this helper runs.
        const std::string file = configHome + "/google-chrome/Profile 9/Bookmarks";
        TestSupport::writeFile(file, "{}");
        return file;
    }

    // Compares exact strings, so the path must be spelled as addChromeProfile builds it. True only
    // if the index's list of Source::Chrome profiles has been rebuilt since the file was written.
    static bool rescanned(const std::string& profile) {
        for (const std::string& path : Bookmarks::shared().profilePaths(Mark::Source::Chrome))
            if (path == profile)
                return true;
        return false;
    }

    // Built in SetUp and destroyed in TearDown before the server is stopped.
    std::unique_ptr<PrefsWindowController> controller;
};

} // namespace

TEST_F(PrefsWindowControllerTest, CopiesTheStartPageAddressWithThePortRule) {
    struct Case {
        std::optional<int> stored;
        std::string copied;
    } cases[] = {
        {std::nullopt, "http://localhost:6210"}, {80, "http://localhost:6210"},
        {70000, "http://localhost:6210"},        {1023, "http://localhost:6210"},
        {1024, "http://localhost:1024"},         {65535, "http://localhost:65535"},
    };
    for (const Case& c : cases) {
        // The absent case removes the key, so no value from the case before carries over into it.
        if (c.stored)
            UserDefaults::standard().setInteger("webServerPortNumber", *c.stored);
        else
            UserDefaults::standard().removeObject("webServerPortNumber");
        controller->copyStartURL();
        // The trace prints -1 for the case with no stored value.
        EXPECT_EQ(PasteboardRead::now().string, c.copied) << c.stored.value_or(-1);
    }
}

// The label changes on click and survives close(). Only the next showWindow() puts back the
// original label.
TEST_F(PrefsWindowControllerTest, CopyButtonSaysCopiedUntilTheWindowIsShownAgain) {
    ASSERT_TRUE(controller->copyButton);
    EXPECT_EQ(controller->copyButton->text(), "Copy New Tab Page URL");
    controller->copyButton->click();
    EXPECT_EQ(controller->copyButton->text(), "Copied!");
    controller->close();
    EXPECT_EQ(controller->copyButton->text(), "Copied!");
    controller->showWindow();
    EXPECT_EQ(controller->copyButton->text(), "Copy New Tab Page URL");
}

TEST_F(PrefsWindowControllerTest, EveryBooleanControlFollowsAndWritesItsKey) {
    // Each pair is a box's object name and the settings key it is bound to. Every box is checked
    // in both directions against its key.
    const std::pair<const char*, const char*> boxes[] = {
        {"safariCheckBox", "showSafari"},
        {"chromeCheckBox", "showChrome"},
        {"braveCheckBox", "showBrave"},
        {"edgeCheckBox", "showEdge"},
        {"firefoxCheckBox", "showFirefox"},
        {"hookCheckBox", "showHook"},
        {"cloudTabsCheckBox", "showSafariCloudTabs"},
        {"fuzzySearchCheckBox", "fuzzySearch"},
        {"showBrowserIconCheckBox", "showBrowserIcon"},
        {"showOpenCountCheckBox", "showOpenCount"},
        {"userSyncCheckBox", "userSyncEnabled"},
        {"webServerCheckBox", "webserverEnabled"},
        {"newTabCheckBox", "homePageOpensNewTab"},
    };
    UserDefaults& settings = UserDefaults::standard();
    for (const auto& [name, key] : boxes) {
        SCOPED_TRACE(name);
        auto* box = control<QCheckBox>(name);
        ASSERT_TRUE(box);
        // Changed elsewhere: the box follows, without writing back or acting.
        settings.setBool(key, true);
        EXPECT_TRUE(box->isChecked());
        settings.setBool(key, false);
        EXPECT_FALSE(box->isChecked());
        // Changed by the program (as an alert's Cancel does): written.
        box->setChecked(true);
        EXPECT_TRUE(settings.boolForKey(key));
        box->setChecked(false);
        // Unchecking stores an explicit false instead of removing the key, which valueForKey tells
        // apart from a missing value where boolForKey would not.
        EXPECT_EQ(settings.valueForKey(key), Value(false));
    }
    // setChecked, unlike a click, puts up no alert, even for the boxes whose click asks for file
    // access. That is why the Cancel path can uncheck safariCheckBox this way without a loop.
    EXPECT_EQ(controller->window()->findChildren<QMessageBox*>().size(), 0u);

    // Sync is on while its key has no value; a registered value answers first.
    auto* sync = control<QCheckBox>("userSyncCheckBox");
    // With no stored value and no registered default, the sync box still shows checked.
    settings.removeObject("userSyncEnabled");
    EXPECT_TRUE(sync->isChecked());
    // The default is registered before the stored value is removed, so once the stored value goes,
    // the box reads the registered true rather than false.
    settings.registerDefaults({{"showHook", Value(true)}});
    settings.removeObject("showHook");
    EXPECT_TRUE(control<QCheckBox>("hookCheckBox")->isChecked());

    // The file holds what was written, for the next start.
    UserDefaults reread(settings.path());
    // A separate reader of the same file sees the false written by the last setChecked(false) in
    // the loop.
    EXPECT_EQ(reread.valueForKey("homePageOpensNewTab"), Value(false));
}

TEST_F(PrefsWindowControllerTest, SearchFieldChoiceAndPortFollowAndWriteTheirKeys) {
    UserDefaults& settings = UserDefaults::standard();
    auto* searchIn = control<QComboBox>("searchInTagBox");
    auto* port = control<QSpinBox>("portSpinBox");
    ASSERT_TRUE(searchIn && port);
    ASSERT_EQ(searchIn->count(), 3);
    // The order 1, 2, 0 makes every write move the index, ending on 0.
    for (int value : {1, 2, 0}) {
        settings.setInteger("searchInTag", value);
        EXPECT_EQ(searchIn->currentIndex(), value);
    }
    // A value with no meaning shows no choice and stays as it is.
    settings.setInteger("searchInTag", 7);
    // Index -1 is a combo box with no current item. The out-of-range value 7 is not rewritten to a
    // valid one.
    EXPECT_EQ(searchIn->currentIndex(), -1);
    EXPECT_EQ(settings.integerForKey("searchInTag"), 7);
    // Choosing an entry writes its index, replacing the 7.
    searchIn->setCurrentIndex(2);
    EXPECT_EQ(settings.integerForKey("searchInTag"), 2);

    // Without any value the port shows the one that is served.
    settings.removeObject("webServerPortNumber");
    // The same default of 6210 that copyStartURL falls back to.
    EXPECT_EQ(port->value(), 6210);
    settings.setInteger("webServerPortNumber", 7001);
    EXPECT_EQ(port->value(), 7001);
    port->setValue(8123);
    EXPECT_EQ(settings.integerForKey("webServerPortNumber"), 8123);
    // A fresh reader of the file proves the spin box's write reached disk.
    EXPECT_EQ(UserDefaults(settings.path()).integerForKey("webServerPortNumber"), 8123);

    // The box shows the port the server listens on, whatever is stored; the
    // stored value is left as it is.
    for (std::int64_t stored : {70000, 0, 1, 1023, 1024, 65535, 65536, -5}) {
        SCOPED_TRACE(stored);
        // The box and the key may disagree here: the box shows Server::port(), while integerForKey
        // must still return the raw stored value, such as -5 or 70000.
        settings.setInteger("webServerPortNumber", stored);
        EXPECT_EQ(port->value(), Server::port());
        EXPECT_EQ(settings.integerForKey("webServerPortNumber"), stored);
    }
}

TEST_F(PrefsWindowControllerTest, SafariSwitchedOnAndCancelledTurnsOffWithoutRefresh) {
    // The profile is added before the click, so finding it afterwards proves the click itself
    // rescanned the profiles even though no refresh starts.
    const std::string profile = addChromeProfile();
    controller->safariCheckBox->click();
    EXPECT_TRUE(rescanned(profile));

    QMessageBox* alert = openAlert();
    ASSERT_TRUE(alert);
    // A window-modal alert blocks only the preferences window.
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->icon(), QMessageBox::Information);
    EXPECT_EQ(alert->text(), "Quillmote Needs to Request Access to Your Safari Bookmarks");
    EXPECT_EQ(alert->informativeText(),
              "To give Quillmote permission to view your Safari bookmarks, you need to \"open\" "
              "the file that Safari stores them in.\n\nTo do this, click \"Continue\". Then, in "
              "the dialog that appears next, just click \"Open\".");
    // Two buttons, the "Continue" and "Cancel" that the tests answer with.
    ASSERT_EQ(alert->buttons().size(), 2);
    EXPECT_FALSE(Bookmarks::shared().isRefreshing());

    // Cancel unchecks the box in code, so showSafari is written false, with no refresh and no file
    // panel.
    answer(alert, "Cancel");
    EXPECT_FALSE(controller->safariCheckBox->isChecked());
    EXPECT_FALSE(UserDefaults::standard().boolForKey("showSafari"));
    EXPECT_FALSE(Bookmarks::shared().isRefreshing());
    EXPECT_FALSE(controller->window()->findChild<QFileDialog*>());
}

TEST_F(PrefsWindowControllerTest, SafariContinueOpensThePanelOnTheFileAndRefreshesAtOnce) {
    // The default file makes the panel open in its folder with it preselected. The second file, in
    // another folder, shows that any file the user opens is granted.
    const std::string file = home + "/Library/Safari/Bookmarks.plist";
    TestSupport::writeFile(file, "<plist/>");
    const std::string chosen = home + "/elsewhere/Bookmarks.plist";
    TestSupport::writeFile(chosen, "<plist/>");

    controller->safariCheckBox->click();
    QMessageBox* alert = openAlert();
    ASSERT_TRUE(alert);
    answer(alert, "Continue");
    // The refresh runs before the user picks the file.
    EXPECT_TRUE(Bookmarks::shared().isRefreshing());
    QFileDialog* panel = openPanel();
    ASSERT_TRUE(panel);
    // The panel is not modal and accepts exactly one existing file.
    EXPECT_FALSE(panel->isModal());
    EXPECT_EQ(panel->fileMode(), QFileDialog::ExistingFile);
    EXPECT_EQ(panel->directory().absolutePath().toStdString(), home + "/Library/Safari");
    EXPECT_EQ(panel->selectedFiles(), QStringList{QString::fromStdString(file)});

    // Whatever file the user opens is granted.
    panel->selectFile(QString::fromStdString(chosen));
    open(panel);
    // The granted location is the chosen file, not the default one the panel suggested.
    EXPECT_EQ(Constants::safariBookmarksURL(), chosen);
    EXPECT_TRUE(controller->safariCheckBox->isChecked());
}

// No default file exists here, so the panel falls back to home. Rejecting it leaves showSafari
// true but stores no grant.
TEST_F(PrefsWindowControllerTest, CancelledPanelKeepsTheBoxOnAndStoresNoGrant) {
    controller->safariCheckBox->click();
    QMessageBox* alert = openAlert();
    ASSERT_TRUE(alert);
    answer(alert, "Continue");
    QFileDialog* panel = openPanel();
    ASSERT_TRUE(panel);
    // Without the suggested folder the panel opens at home.
    EXPECT_EQ(panel->directory().absolutePath().toStdString(), home);
    panel->reject();
    EXPECT_TRUE(controller->safariCheckBox->isChecked());
    EXPECT_TRUE(UserDefaults::standard().boolForKey("showSafari"));
    // Both the stored grant data and the URL resolved from it are absent.
    EXPECT_FALSE(UserDefaults::standard().valueForKey("safariBookmarkData"));
    EXPECT_FALSE(Constants::safariBookmarksURL());
}

// Turning the cloud tabs box off asks nothing. Turning it on asks through an alert like the one
// for bookmarks, and neither direction ever starts a refresh.
TEST_F(PrefsWindowControllerTest, CloudTabsAskOnlyWhenSwitchedOnAndNeverRefresh) {
    auto* box = control<QCheckBox>("cloudTabsCheckBox");
    ASSERT_TRUE(box);
    UserDefaults::standard().setBool("showSafariCloudTabs", true);
    box->click(); // off
    // Lets anything the click queued run, so the missing alert is not merely late.
    ASSERT_TRUE(TestSupport::drainMainQueue());
    EXPECT_FALSE(controller->window()->findChild<QMessageBox*>());
    EXPECT_FALSE(Bookmarks::shared().isRefreshing());

    const std::string file = home + "/Library/Safari/CloudTabs.db";
    TestSupport::writeFile(file, "");
    box->click(); // on
    QMessageBox* alert = openAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Quillmote Needs to Request Access to Your Safari iCloud Tabs");
    EXPECT_EQ(alert->informativeText(),
              "To give Quillmote permission to view your Safari iCloud Tabs, you need to "
              "\"open\" the file that Safari stores them in.\n\nTo do this, click \"Continue\". "
              "Then, in the dialog that appears next, just click \"Open\".");
    answer(alert, "Continue");
    QFileDialog* panel = openPanel();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->selectedFiles(), QStringList{QString::fromStdString(file)});
    open(panel);
    EXPECT_EQ(Constants::safariCloudTabsURL(), file);
    EXPECT_FALSE(Bookmarks::shared().isRefreshing());
}

TEST_F(PrefsWindowControllerTest, OtherSourcesRescanAndRefreshAtOnce) {
    const std::string profile = addChromeProfile();
    for (const char* name : {"chromeCheckBox", "firefoxCheckBox", "hookCheckBox"}) {
        SCOPED_TRACE(name);
        // Waiting for idle first means a true isRefreshing below comes from this click alone.
        ASSERT_TRUE(runUntil([] { return !Bookmarks::shared().isRefreshing(); }));
        control<QCheckBox>(name)->click();
        EXPECT_TRUE(Bookmarks::shared().isRefreshing());
        EXPECT_TRUE(rescanned(profile));
    }
    // Safari switched off refreshes too, and keeps its grant.
    const std::string file = home + "/Bookmarks.plist";
    TestSupport::writeFile(file, "<plist/>");
    // A grant is stored and showSafari set true, so the click turns the box off. Switching off
    // asks nothing, refreshes, and leaves the grant as it was.
    Constants::setSafariBookmarkData(SecurityScopedBookmark::create(file));
    UserDefaults::standard().setBool("showSafari", true);
    ASSERT_TRUE(runUntil([] { return !Bookmarks::shared().isRefreshing(); }));
    controller->safariCheckBox->click();
    EXPECT_TRUE(Bookmarks::shared().isRefreshing());
    EXPECT_FALSE(controller->window()->findChild<QMessageBox*>());
    EXPECT_EQ(Constants::safariBookmarksURL(), file);
    // A sender that is no button refreshes as well.
    ASSERT_TRUE(runUntil([] { return !Bookmarks::shared().isRefreshing(); }));
    // A null sender still triggers the refresh.
    controller->resultsSourceDidChange(nullptr);
    EXPECT_TRUE(Bookmarks::shared().isRefreshing());
}

TEST_F(PrefsWindowControllerTest, FileAccessAnswers) {
    const std::string file = home + "/Bookmarks.plist";
    TestSupport::writeFile(file, "<plist/>");
    using File = PrefsWindowController::SafariFile;
    // Four cases. Accepted with an existing file stores a grant. Accepted with a missing file
    // keeps the earlier grant. Not accepted changes nothing. Accepted with no file removes the
    // grant and its stored data.
    PrefsWindowController::saveFileAccess(true, file, File::Bookmarks);
    EXPECT_EQ(Constants::safariBookmarksURL(), file);
    // No grant can be made for a missing file: the earlier one stays.
    PrefsWindowController::saveFileAccess(true, home + "/missing.plist", File::Bookmarks);
    EXPECT_EQ(Constants::safariBookmarksURL(), file);
    // Not accepted: nothing changes; accepted without a file: the grant goes.
    PrefsWindowController::saveFileAccess(false, std::nullopt, File::Bookmarks);
    EXPECT_EQ(Constants::safariBookmarksURL(), file);
    PrefsWindowController::saveFileAccess(true, std::nullopt, File::Bookmarks);
    EXPECT_FALSE(Constants::safariBookmarksURL());
    EXPECT_FALSE(UserDefaults::standard().valueForKey("safariBookmarkData"));
}

TEST_F(PrefsWindowControllerTest, ServerBoxStartsAndStopsTheServer) {
    // A free port is stored before the click so the server binds it. The same port is then probed
    // on IPv4 and IPv6 loopback.
    const int port = LoopbackClient::freePort();
    UserDefaults::standard().setInteger("webServerPortNumber", port);
    auto* box = control<QCheckBox>("webServerCheckBox");
    ASSERT_TRUE(box);
    box->click();
    EXPECT_TRUE(UserDefaults::standard().boolForKey("webserverEnabled"));
    EXPECT_EQ(LoopbackClient::requestPumping("127.0.0.1", port, "GET", "/").status, 200);

    // On again while it runs: start() again, and it still answers.
    controller->webServerChanged(box);
    EXPECT_EQ(LoopbackClient::requestPumping("::1", port, "GET", "/").status, 200);
    // A sender that is no button changes nothing.
    controller->webServerChanged(nullptr);
    EXPECT_EQ(LoopbackClient::requestPumping("127.0.0.1", port, "GET", "/").status, 200);

    box->click();
    EXPECT_FALSE(UserDefaults::standard().boolForKey("webserverEnabled"));
    // A negative result means the connection was refused once the box turned the server off.
    EXPECT_LT(LoopbackClient::connectTo("127.0.0.1", port), 0);
}

TEST_F(PrefsWindowControllerTest, RecordersWriteTheirShortcutKeys) {
    ASSERT_TRUE(controller->showShortcutKeyView && controller->showShortcutMemoryKeyView);
    // Each recorder is bound to its own key, and writing that key updates the recorder's shown
    // text.
    EXPECT_EQ(controller->showShortcutKeyView->associatedUserDefaultsKey(), "kShowShortcut");
    EXPECT_EQ(controller->showShortcutMemoryKeyView->associatedUserDefaultsKey(),
              "kShowShortcutMemory");
    UserDefaults::standard().setString("kShowShortcutMemory", "Ctrl+Alt+M");
    EXPECT_EQ(controller->showShortcutMemoryKeyView->displayText(), "Ctrl+Alt+M");
}
