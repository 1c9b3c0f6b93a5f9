// The application's start-up with real settings files in a sandboxed home, a
// real cloud folder and a real loopback endpoint for the first-launch notice.
#include "collection/clipboard/Database.h"
#include "collection/clipboard/PasteboardHelper.h"
#include "collection/index/Bookmarks.h"
#include "collection/model/Constants.h"
#include "collection/sync/DataHelper.h"
#include "interface/app/AppDelegate.h"
#include "interface/search/JumpWindowController.h"
#include "platform/desktop/KeyShortcut.h"
#include "platform/files/UserDefaults.h"
#include "platform/runtime/Analytics.h"
#include "support/LoopbackClient.h"
#include "support/OtherMachine.h"
#include "support/RecordingEndpoint.h"
#include "support/TestSupport.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <limits>

#include "interface/about/FAQWindowController.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using TestSupport::runUntil;

namespace {

const std::string noticeTarget =
    "/saleNotify.php?msg=Quillmote%20launched%20for%20the%20first%20time";

class AppDelegateStartUpTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
        cloudDir = root + "/cloud";
        setenv("QUILLMOTE_CLOUD_DIR", cloudDir.c_str(), 1);
        UserDefaults::standard().setString("firstLaunchNoticeHost",
                                           "127.0.0.1:" + std::to_string(endpoint.port()));
        serverPort = LoopbackClient::freePort();
        UserDefaults::standard().setInteger("webServerPortNumber", serverPort);
    }
    void TearDown() override {
        delegate.reset();
        // A notice still on its way must not outlive the endpoint.
        QThreadPool::globalInstance()->waitForDone(15000);
        unsetenv("QUILLMOTE_CLOUD_DIR");
        unsetenv("XDG_STATE_HOME");
        SandboxTest::TearDown();
    }

    AppDelegate& launch() {
        delegate = std::make_unique<AppDelegate>();
        delegate->applicationDidFinishLaunching();
        return *delegate;
    }

    // Whether the start page server answers on its port.
    bool serverAnswers() const {
        return LoopbackClient::requestPumping("127.0.0.1", serverPort, "GET").status == 200;
    }

    RecordingEndpoint endpoint;
    std::string cloudDir;
    int serverPort = 0;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AppDelegateStartUpTest, FirstLaunchRunsEveryStepAndShowsTheFAQ) {
    TestSupport::writeFile(Constants::customBookmarksFileURL(), "Example,https://example.org/\n");
    AppDelegate& app = launch();
    UserDefaults& defaults = UserDefaults::standard();

    // The bundle's defaults answer for keys that were never set.
    EXPECT_TRUE(defaults.boolForKey("showChrome"));
    EXPECT_TRUE(defaults.boolForKey("userSyncEnabled"));
    EXPECT_FALSE(defaults.boolForKey("webserverEnabled"));
    // The default shortcuts read back as they are stored.
    for (const char* key : {"kShowShortcut", "kShowShortcutMemory"}) {
        const auto stored = defaults.stringForKey(key);
        ASSERT_TRUE(stored) << key;
        const auto shortcut = KeyShortcut::fromStoredText(*stored);
        ASSERT_TRUE(shortcut) << *stored;
        EXPECT_EQ(shortcut->storedText(), *stored);
    }

    EXPECT_TRUE(Analytics::isCrashReportingEnabled());
    EXPECT_TRUE(fs::is_directory(Analytics::crashDirectory()));
    // The offscreen platform has no tray: the item is made all the same, to
    // dock when a tray comes, and start-up went on.
    ASSERT_NE(app.statusItem->statusItem, nullptr);
    EXPECT_FALSE(app.statusItem->statusItem->image().isNull());

    EXPECT_EQ(app.launchCount(), 1);
    ASSERT_TRUE(runUntil([&] { return !endpoint.targets().empty(); }));
    ASSERT_NE(app.faqWindowController, nullptr);
    EXPECT_TRUE(app.faqWindowController->window()->isVisible());

    // The index refreshes, the sync was started (without a cloud folder its
    // preparation fails, and the completion runs all the same), the clipboard
    // store opens and watching starts after it.
    EXPECT_TRUE(runUntil([] { return Bookmarks::shared().markCount() == 1; }));
    EXPECT_TRUE(runUntil([] { return DataHelper::shared().syncEnabled; }));
    EXPECT_FALSE(DataHelper::shared().readyToSync);
    EXPECT_TRUE(runUntil([] {
        return Database::shared().isReady && PasteboardHelper::shared().timer &&
               PasteboardHelper::shared().timer->isValid();
    }));
    EXPECT_TRUE(PasteboardHelper::shared().didChange);
    EXPECT_FALSE(serverAnswers());

    QThreadPool::globalInstance()->waitForDone(15000);
    EXPECT_EQ(endpoint.targets(), std::vector<std::string>{noticeTarget});
}

TEST_F(AppDelegateStartUpTest, SecondLaunchSendsNothingAndShowsNoFAQ) {
    UserDefaults::standard().setInteger("kLaunchCount", 1);
    UserDefaults::standard().setBool("webserverEnabled", true);
    AppDelegate& app = launch();

    EXPECT_EQ(app.launchCount(), 2);
    EXPECT_EQ(app.faqWindowController, nullptr);
    // "webserverEnabled" on: the start page answers.
    EXPECT_TRUE(serverAnswers());
    QThreadPool::globalInstance()->waitForDone(15000);
    EXPECT_TRUE(endpoint.targets().empty());
}

TEST_F(AppDelegateStartUpTest, LaunchCountReadsOnlyNumbersAndStopsAtTheTop) {
    constexpr std::int64_t top = std::numeric_limits<std::int64_t>::max();
    struct Case {
        const char* what;
        std::optional<Value> stored;
        std::int64_t counted;
        std::int64_t storedAfter;
        bool notice;
    };
    const Case cases[] = {
        {"absent", std::nullopt, 0, 1, true},
        {"a text, even one of digits", Value("7"), 0, 1, true},
        {"a list", Value(Value::Array{Value(std::int64_t{3})}), 0, 1, true},
        {"one", Value(std::int64_t{1}), 1, 2, false},
        {"a real", Value(2.9), 2, 3, false},
        {"the largest count", Value(top), top, top, false},
    };
    AppDelegate app;
    std::size_t notices = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UserDefaults::standard().setValue("kLaunchCount", c.stored.value_or(Value()));
        EXPECT_EQ(app.launchCount(), c.counted);
        app.recordLaunch();
        EXPECT_EQ(UserDefaults::standard().valueForKey("kLaunchCount"), Value(c.storedAfter));
        QThreadPool::globalInstance()->waitForDone(15000);
        notices += c.notice ? 1 : 0;
        EXPECT_EQ(endpoint.targets().size(), notices);
    }
    EXPECT_EQ(endpoint.targets().back(), noticeTarget);
}

TEST_F(AppDelegateStartUpTest, NoticeAddressComesOnlyFromAPlainHost) {
    struct Case {
        std::string host;
        std::optional<std::string> url;
    };
    // The setting is outside input: texts of any length are checked without
    // recursion (tens of thousands of characters once overflowed the stack).
    const std::string longName(30000, 'a');
    const Case cases[] = {
        {"", std::nullopt},
        {"notice.example.org", "https://notice.example.org" + noticeTarget},
        {"localhost:8080", "http://localhost:8080" + noticeTarget},
        {"LocalHost:1", "http://LocalHost:1" + noticeTarget},
        {"127.1.22.255", "http://127.1.22.255" + noticeTarget},
        {"[::1]:99", "http://[::1]:99" + noticeTarget},
        {"127.0.0.1.example.org", "https://127.0.0.1.example.org" + noticeTarget},
        {"127.0.0.1234", "https://127.0.0.1234" + noticeTarget},
        {"[fe80::1]", "https://[fe80::1]" + noticeTarget},
        {"evil.example/x?y=", std::nullopt},
        {"user@evil.example", std::nullopt},
        {"a b", std::nullopt},
        {"localhost:", std::nullopt},
        {"localhost:123456", std::nullopt},
        {"[]", std::nullopt},
        {"[::1", std::nullopt},
        {"a:b:1", std::nullopt},
        {longName, std::nullopt},
        {std::string(253, 'a'), "https://" + std::string(253, 'a') + noticeTarget},
        {"localhost:" + std::string(30000, '9'), std::nullopt},
        {"[" + std::string(30000, ':') + "]", std::nullopt},
        {"127" + std::string(30000, '.'), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host.substr(0, 40));
        UserDefaults::standard().setString("firstLaunchNoticeHost", c.host);
        EXPECT_EQ(AppDelegate::firstLaunchNoticeURL(), c.url);
    }
    // With no host, or one that refuses the notice, the first launch is
    // counted all the same and the notice is never tried again.
    AppDelegate app;
    for (const std::string& host :
         {std::string(), longName, "127.0.0.1:" + std::to_string(LoopbackClient::freePort())}) {
        SCOPED_TRACE(host.substr(0, 40));
        UserDefaults::standard().setString("firstLaunchNoticeHost", host);
        UserDefaults::standard().removeObject("kLaunchCount");
        app.recordLaunch();
        QThreadPool::globalInstance()->waitForDone(15000);
        EXPECT_EQ(app.launchCount(), 1);
    }
    EXPECT_TRUE(endpoint.targets().empty());
}

TEST_F(AppDelegateStartUpTest, ActivationFetchesOnlyOnceTheRecordIsReadyAndSyncIsOn) {
    fs::create_directories(cloudDir);
    OtherMachine other(root, cloudDir);
    other.save("Other,https://other.example/\n");
    auto localText = [] { return TestSupport::readFile(Constants::customBookmarksFileURL()); };

    // Before start-up has prepared the record, activation does nothing.
    UserDefaults::standard().setInteger("kLaunchCount", 1);
    delegate = std::make_unique<AppDelegate>();
    delegate->syncOnActivation();
    ASSERT_TRUE(TestSupport::settle());
    EXPECT_FALSE(DataHelper::shared().readyToSync);
    EXPECT_EQ(localText().find("other.example"), std::string::npos);

    // Start-up prepares the record and fetches the other machine's text.
    delegate->startUp();
    ASSERT_TRUE(runUntil([] { return DataHelper::shared().readyToSync; }));
    ASSERT_TRUE(runUntil([&] { return localText().find("other.example") != std::string::npos; }));

    // A newer text comes in at the next activation.
    other.save("Newer,https://newer.example/\n");
    delegate->syncOnActivation();
    EXPECT_TRUE(runUntil([&] { return localText().find("newer.example") != std::string::npos; }));

    // With sync switched off, activation fetches nothing.
    UserDefaults::standard().setBool("userSyncEnabled", false);
    other.save("Off,https://off.example/\n");
    delegate->syncOnActivation();
    ASSERT_TRUE(TestSupport::settle());
    EXPECT_EQ(localText().find("off.example"), std::string::npos);
}

TEST_F(AppDelegateStartUpTest, SyncSwitchedOffAtLaunchStillPreparesButFetchesNothing) {
    fs::create_directories(cloudDir);
    OtherMachine other(root, cloudDir);
    other.save("Other,https://other.example/\n");
    UserDefaults::standard().setInteger("kLaunchCount", 1);
    UserDefaults::standard().setBool("userSyncEnabled", false);

    launch();
    ASSERT_TRUE(runUntil([] { return DataHelper::shared().syncEnabled; }));
    EXPECT_TRUE(DataHelper::shared().readyToSync);
    delegate->syncOnActivation();
    ASSERT_TRUE(TestSupport::settle());
    EXPECT_EQ(TestSupport::readFile(Constants::customBookmarksFileURL()).find("other.example"),
              std::string::npos);
}

} // namespace
