// The real program on a private X server with a tray, in a prepared home:
// what a person sees and does, observed from outside (window titles, the
// tray's panel, the opener stand-in, the settings file, a local endpoint).
#include "e2e/AppHome.h"
#include "e2e/AppRun.h"
#include "e2e/DesktopSession.h"
#include "platform/text/Digest.h"
#include "support/LoopbackClient.h"
#include "support/RecordingEndpoint.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using TestSupport::runUntil;

const QString searchWindow = "^Quillmote$";
const QString templateWindow = "^Open URL Template$";
const QString editorWindow = "^Custom Bookmarks$";
const QString prefsWindow = "^Quillmote Preferences$";
const QString helpWindow = "^Quillmote Help$";
// The default shortcut of the search over bookmarks.
const QString searchShortcut = "ctrl+alt+space";

// Lines of a settings value as a freshly started reader finds it.
std::string storedSetting(const AppHome& home, const std::string& key) {
    QProcess reader;
    reader.setProcessEnvironment(home.environment(":0"));
    reader.start(QStringLiteral(QM_BINARY_DIR "/tests/settings_reader"),
                 {QString::fromStdString(key)});
    reader.waitForFinished(10000);
    return reader.readAllStandardOutput().trimmed().toStdString();
}

std::string templateLink(const std::string& title, const std::string& url) {
    static const char hex[] = "0123456789ABCDEF";
    std::string link = "quillmote://";
    for (auto byte : Digest::md5(title + ":" + url)) {
        link += hex[byte >> 4];
        link += hex[byte & 15];
    }
    return link;
}

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

class ApplicationTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        ASSERT_TRUE(desktop.isReady()) << "no Xvfb with trayer";
        appHome = std::make_unique<AppHome>(root + "/person");
    }

    // Starts the program and waits for its tray icon.
    std::unique_ptr<AppRun> start(const QStringList& arguments = {}) {
        auto run = std::make_unique<AppRun>(*appHome, desktop.displayName(), arguments);
        EXPECT_TRUE(run->waitUntilServing()) << run->errors();
        EXPECT_TRUE(runUntil([&] { return desktop.trayWidth() > 2; })) << "no tray icon";
        return run;
    }

    // Searches with the shortcut and opens the first row with Return; tried
    // again while the index is still loading. True once the URL was opened.
    bool searchAndOpen(const DesktopSession& on, const AppHome& prepared, const QString& query,
                       const std::string& url) {
        for (int attempt = 0; attempt < 10; ++attempt) {
            if (!on.key(searchShortcut) || on.waitForWindow(searchWindow, 5s).isEmpty())
                continue;
            on.type(query);
            on.key("Return");
            if (runUntil([&] { return contains(prepared.opened(), url); }, 2s))
                return true;
            on.key("Escape"); // clears the query, then closes the window
            on.key("Escape");
        }
        return false;
    }

    // Saves the screen under name, in $QM_SCREENSHOT_DIR when it is set (to
    // be looked at), else in the test's own folder.
    void shot(const DesktopSession& on, const std::string& name) const {
        const char* folder = std::getenv("QM_SCREENSHOT_DIR");
        on.screenshot((folder ? std::string(folder) : root) + "/" + name);
    }

    // Opens the tray menu and chooses the item that many places down.
    bool chooseFromMenu(int downs) {
        if (!desktop.openTrayMenu(searchWindow))
            return false;
        for (int i = 0; i < downs; ++i)
            desktop.key("Down");
        return desktop.key("Return");
    }

    DesktopSession desktop;
    std::unique_ptr<AppHome> appHome;
};

TEST_F(ApplicationTest, TrayMenuOpensTheWindowsOfItsActions) {
    auto app = start();
    desktop.screenshot(root + "/tray.png");
    struct Case {
        int downs;
        QString window;
    };
    // The menu: Show Search Window, iCloud Tabs ▸, Custom Bookmarks…, Preferences…,
    // Help, About Quillmote, Quit Quillmote.
    for (const Case& c : {Case{1, searchWindow}, Case{3, editorWindow}, Case{4, prefsWindow}}) {
        if (c.window != searchWindow) // Escape on its empty field closes the search window
            runUntil(
                [&] { return desktop.key("Escape") && desktop.windows(searchWindow).isEmpty(); });
        SCOPED_TRACE(c.window.toStdString());
        ASSERT_TRUE(chooseFromMenu(c.downs));
        EXPECT_FALSE(desktop.waitForWindow(c.window).isEmpty());
    }
    // The search window, shown first, closed when the next window came up.
    EXPECT_TRUE(desktop.windows(searchWindow).isEmpty());
    EXPECT_TRUE(app->isRunning());
}

TEST_F(ApplicationTest, ShortcutSearchesAndReturnOpensBookmarksThenQuitKeepsTheStore) {
    auto app = start();
    EXPECT_TRUE(searchAndOpen(desktop, *appHome, "quillmote e2e", AppHome::chromeUrl));
    EXPECT_EQ(appHome->opened(), std::vector<std::string>{AppHome::chromeUrl});
    // A bookmark of the Firefox profile that profiles.ini lists.
    EXPECT_TRUE(searchAndOpen(desktop, *appHome, "twice", "https://twice.example/"));
    // The open was counted.
    EXPECT_TRUE(runUntil([&] {
        return storedSetting(*appHome, std::string("useCount-") + AppHome::chromeUrl) == "1";
    }));

    ASSERT_TRUE(chooseFromMenu(7)); // Quit Quillmote
    EXPECT_EQ(app->waitForExit(), 0) << app->errors();
    const std::string store = appHome->data + "/com.pebblewright.Quillmote/Quillmote.sqlite";
    ASSERT_TRUE(fs::exists(store));
    QProcess check;
    check.start("sqlite3", {QString::fromStdString(store), "PRAGMA integrity_check;"});
    check.waitForFinished(10000);
    EXPECT_EQ(check.readAllStandardOutput().trimmed().toStdString(), "ok");
    EXPECT_EQ(storedSetting(*appHome, std::string("useCount-") + AppHome::chromeUrl), "1");
}

TEST_F(ApplicationTest, StartingAgainShowsTheSearchWindowAndExitsAtOnceAndAKilledCopyIsReplaced) {
    // A new account without a settings folder: it is made, and the first
    // launch is counted in it.
    fs::remove_all(appHome->config);
    auto first = start();
    EXPECT_TRUE(runUntil([&] { return storedSetting(*appHome, "kLaunchCount") == "1"; }));
    EXPECT_EQ(fs::status(appHome->config).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(desktop.windows(searchWindow).isEmpty());
    AppRun second(*appHome, desktop.displayName());
    EXPECT_EQ(second.waitForExit(5s), 0) << second.errors();
    EXPECT_FALSE(desktop.waitForWindow(searchWindow).isEmpty());
    EXPECT_TRUE(first->isRunning());

    // A copy that was killed leaves its socket behind; the next start runs.
    first->kill();
    ASSERT_TRUE(runUntil([&] { return desktop.trayWidth() == 2; }));
    auto next = start();
    EXPECT_TRUE(next->isRunning());
}

TEST_F(ApplicationTest, TemplateLinkOpensTheTemplateWindowOnFirstStartAndFromASecondOne) {
    const std::string title = "Wiki search", url = "https://wiki.example/?q=[?]";
    appHome->writeCustomText(title + "," + url + "\n");
    const QString link = QString::fromStdString(templateLink(title, url));

    auto app = start({link});
    QString window = desktop.waitForWindow(templateWindow);
    EXPECT_FALSE(window.isEmpty()) << "link given to the first start";
    desktop.screenshot(root + "/template.png");
    desktop.key("Escape"); // Cancel
    ASSERT_TRUE(runUntil([&] { return desktop.windows(templateWindow).isEmpty(); }));

    AppRun second(*appHome, desktop.displayName(), {link});
    EXPECT_EQ(second.waitForExit(5s), 0) << second.errors();
    EXPECT_FALSE(desktop.waitForWindow(templateWindow).isEmpty()) << "link given to a second start";
    EXPECT_TRUE(desktop.windows(searchWindow).isEmpty());
}

TEST_F(ApplicationTest, TemplateWindowLeavesTheTrayIconAndTheOtherWindowsAlone) {
    const std::string title = "Wiki search", url = "https://wiki.example/?q=[?]";
    appHome->writeCustomText(title + "," + url + "\n");
    const QString link = QString::fromStdString(templateLink(title, url));
    auto app = start();
    const int docked = desktop.trayWidth();
    ASSERT_TRUE(chooseFromMenu(4)); // Preferences…
    ASSERT_FALSE(desktop.waitForWindow(prefsWindow).isEmpty());
    shot(desktop, "tray-before-template.png");

    // Cancel (Escape), then Open (Return) with a value typed.
    for (const QString& keys : {QString("Escape"), QString("Return")}) {
        SCOPED_TRACE(keys.toStdString());
        AppRun second(*appHome, desktop.displayName(), {link});
        EXPECT_EQ(second.waitForExit(5s), 0) << second.errors();
        ASSERT_FALSE(desktop.waitForWindow(templateWindow).isEmpty());
        if (keys == "Return")
            desktop.type("debian");
        desktop.key(keys);
        ASSERT_TRUE(runUntil([&] { return desktop.windows(templateWindow).isEmpty(); }));
        // Whatever the window did, give a hidden icon time to be seen gone
        // (a fixed window: another process's icon leaving has no later mark).
        TestSupport::pump(500ms);
        EXPECT_EQ(desktop.trayWidth(), docked) << "the tray icon left the tray";
        EXPECT_FALSE(desktop.windows(prefsWindow).isEmpty()) << "Preferences were hidden";
    }
    shot(desktop, "tray-after-template.png");
    EXPECT_TRUE(
        runUntil([&] { return contains(appHome->opened(), "https://wiki.example/?q=debian"); }));
    // The tray's menu is still there to reach.
    EXPECT_TRUE(desktop.openTrayMenu(searchWindow));
}

TEST_F(ApplicationTest, ATrayThatComesAfterTheProgramGetsTheIcon) {
    DesktopSession late(DesktopSession::Tray::Later);
    ASSERT_TRUE(late.isReady());
    AppRun app(*appHome, late.displayName());
    ASSERT_TRUE(app.waitUntilServing()) << app.errors();
    // The program settles with no tray about: a fixed window, as nothing marks
    // that it has stopped looking for one.
    TestSupport::pump(1s);
    ASSERT_TRUE(late.startTray());
    EXPECT_TRUE(runUntil([&] { return late.trayWidth() > 2; })) << "no tray icon";
    EXPECT_TRUE(late.openTrayMenu(searchWindow));
}

TEST_F(ApplicationTest, AShortcutAnotherProgramHoldsIsReportedOnceAndMarked) {
    // Another program holds Ctrl+Alt+Space (the space bar's key, with Control
    // and Alt) before Quillmote starts.
    xcb_connection_t* other = xcb_connect(desktop.displayName().toLocal8Bit().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_setup_t* setup = xcb_get_setup(other);
    const xcb_window_t rootWindow = xcb_setup_roots_iterator(setup).data->root;
    auto mapping = xcb_get_keyboard_mapping_reply(
        other,
        xcb_get_keyboard_mapping(other, setup->min_keycode,
                                 setup->max_keycode - setup->min_keycode + 1),
        nullptr);
    ASSERT_TRUE(mapping);
    const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(mapping);
    xcb_keycode_t space = 0;
    for (int code = setup->min_keycode; code <= setup->max_keycode && !space; ++code)
        if (symbols[(code - setup->min_keycode) * mapping->keysyms_per_keycode] == 0x20)
            space = xcb_keycode_t(code);
    free(mapping);
    ASSERT_NE(space, 0);
    xcb_generic_error_t* refused = xcb_request_check(
        other, xcb_grab_key_checked(other, 1, rootWindow, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1,
                                    space, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(refused, nullptr);

    auto app = start();
    std::string errors;
    EXPECT_TRUE(runUntil([&] {
        errors += app->errors();
        return errors.find("taken by another program") != std::string::npos;
    })) << errors;
    // The tray item says so in a message by it (an untitled pop-up, named
    // after the application).
    const QString message = desktop.waitForWindow(searchWindow);
    EXPECT_FALSE(message.isEmpty()) << "no message by the tray item";
    shot(desktop, "taken-at-start.png");
    // Said once, of the one shortcut that is held (a fixed window: a second
    // report on another process's stderr has no later mark).
    TestSupport::pump(1s);
    errors += app->errors();
    EXPECT_EQ(errors.find("taken by another program"), errors.rfind("taken by another program"))
        << errors;
    EXPECT_NE(errors.find("Ctrl+Alt+Space"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("Ctrl+Alt+Shift+Space"), std::string::npos) << errors;
    // The search shortcut opens nothing; the tray menu still does.
    const QStringList before = desktop.windows(searchWindow);
    desktop.key(searchShortcut);
    // A fixed window: a window another process does not open has no mark.
    TestSupport::pump(500ms);
    // (The message may have gone meanwhile; no new window came.)
    for (const QString& window : desktop.windows(searchWindow))
        EXPECT_TRUE(before.contains(window)) << "a search window opened";
    ASSERT_TRUE(chooseFromMenu(4)); // Preferences…
    EXPECT_FALSE(desktop.waitForWindow(prefsWindow).isEmpty());
    shot(desktop, "prefs-taken-at-start.png");
    xcb_disconnect(other);
}

TEST_F(ApplicationTest, FirstLaunchSendsOneNoticeAndShowsHelpTheSecondNeither) {
    RecordingEndpoint endpoint;
    appHome->setSettings("<key>firstLaunchNoticeHost</key><string>127.0.0.1:" +
                         std::to_string(endpoint.port()) + "</string>\n");
    {
        auto app = start();
        EXPECT_TRUE(runUntil([&] { return endpoint.targets().size() == 1; }));
        EXPECT_TRUE(runUntil([&] { return storedSetting(*appHome, "kLaunchCount") == "1"; }));
        ASSERT_EQ(endpoint.targets().size(), 1u);
        EXPECT_EQ(endpoint.targets()[0].rfind("/saleNotify.php?msg=", 0), 0u)
            << endpoint.targets()[0];
        EXPECT_FALSE(desktop.waitForWindow(helpWindow).isEmpty());
        ASSERT_TRUE(chooseFromMenu(7)); // Quit Quillmote
        EXPECT_EQ(app->waitForExit(), 0);
    }
    auto again = start();
    EXPECT_TRUE(runUntil([&] { return storedSetting(*appHome, "kLaunchCount") == "2"; }));
    // A fixed window: a notice or window another process does not make has no mark.
    TestSupport::pump(500ms);
    EXPECT_EQ(endpoint.targets().size(), 1u);
    EXPECT_TRUE(desktop.windows(helpWindow).isEmpty());
}

TEST_F(ApplicationTest, StartPageAnswersOnLoopbackWhenSwitchedOn) {
    const int port = LoopbackClient::freePort();
    appHome->setSettings("<key>webserverEnabled</key><true/>\n"
                         "<key>webServerPortNumber</key><integer>" +
                         std::to_string(port) + "</integer>\n");
    appHome->writeCustomText("Wiki search,https://wiki.example/?q=[?]\n");
    auto app = start();
    LoopbackClient::Answer answer;
    EXPECT_TRUE(runUntil([&] {
        answer = LoopbackClient::request("127.0.0.1", port, "GET", "/");
        return answer.status == 200;
    }));
    EXPECT_NE(answer.body.find("<html"), std::string::npos);
    // Filled from the index: the template of the custom bookmarks is listed.
    EXPECT_TRUE(runUntil([&] {
        answer = LoopbackClient::request("127.0.0.1", port, "GET", "/");
        return answer.body.find("Wiki search") != std::string::npos;
    }));
}

TEST_F(ApplicationTest, CustomBookmarkSavedInOneHomeReachesTheOtherWithinASyncTick) {
    DesktopSession otherDesktop;
    ASSERT_TRUE(otherDesktop.isReady());
    AppHome other(root + "/other", appHome->cloud);
    auto mine = start();
    AppRun theirs(other, otherDesktop.displayName());
    ASSERT_TRUE(theirs.waitUntilServing());

    // Typed at the end of the editor's text; the editor saves when it is left.
    ASSERT_TRUE(chooseFromMenu(3));
    ASSERT_FALSE(desktop.waitForWindow(editorWindow).isEmpty());
    desktop.key("ctrl+End");
    desktop.type("Cloud mark,https://cloud.example/mark\n");
    desktop.key(searchShortcut); // leaving the editor saves and uploads
    ASSERT_TRUE(
        runUntil([&] { return appHome->customText().find("Cloud mark") != std::string::npos; }));
    const auto saved = std::chrono::steady_clock::now();

    EXPECT_TRUE(
        runUntil([&] { return other.customText().find("Cloud mark") != std::string::npos; }, 35s));
    EXPECT_LE(std::chrono::steady_clock::now() - saved, 35s);
    EXPECT_TRUE(searchAndOpen(otherDesktop, other, "cloud mark", "https://cloud.example/mark"));
}

} // namespace
