// The application becoming active (one of its windows takes the focus on a
// real X server) fetches a newer custom bookmarks text from the cloud folder.
#include "collection/model/Constants.h"
#include "collection/sync/DataHelper.h"
#include "interface/app/AppDelegate.h"
#include "platform/files/UserDefaults.h"
#include "support/OtherMachine.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QProcess>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

using TestSupport::runUntil;

class ActivationSyncTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        cloudDir = root + "/cloud";
        std::filesystem::create_directories(cloudDir);
        setenv("QUILLMOTE_CLOUD_DIR", cloudDir.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("QUILLMOTE_CLOUD_DIR");
        SandboxTest::TearDown();
    }

    static bool localTextHas(const std::string& part) {
        return TestSupport::readFile(Constants::customBookmarksFileURL()).find(part) !=
               std::string::npos;
    }

    std::string cloudDir;
};

TEST_F(ActivationSyncTest, BecomingActiveFetchesTheNewerText) {
    OtherMachine other(root, cloudDir);
    other.save("First,https://first.example/\n");
    UserDefaults::standard().setInteger("kLaunchCount", 1); // no FAQ window
    AppDelegate app;
    app.applicationDidFinishLaunching();
    ASSERT_TRUE(runUntil([] { return DataHelper::shared().readyToSync; }));
    ASSERT_TRUE(runUntil([] { return localTextHas("first.example"); }));
    ASSERT_NE(QGuiApplication::applicationState(), Qt::ApplicationActive);

    // Nothing fetches on its own before the next 30-second tick.
    other.save("Second,https://second.example/\n");
    // A fixed window: nothing marks that the program did not notice the file.
    TestSupport::pump(std::chrono::milliseconds(500));
    ASSERT_FALSE(localTextHas("second.example"));

    // A window of ours takes the focus, as a window manager gives it.
    QWidget window;
    window.show();
    ASSERT_TRUE(
        runUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
    QProcess xdotool;
    xdotool.start("xdotool", {"windowfocus", "--sync", QString::number(window.winId())});
    ASSERT_TRUE(xdotool.waitForFinished(10000));
    ASSERT_TRUE(
        runUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
    EXPECT_TRUE(runUntil([] { return localTextHas("second.example"); }));
}

} // namespace
