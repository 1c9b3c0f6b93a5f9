// The real program on a private X server with a tray, in a prepared home:
// what a person sees and does, observed from outside (window titles, the
// tray's panel, the opener stand-in, the settings file).
#include "e2e/AppHome.h"
#include "e2e/AppRun.h"
#include "e2e/DesktopSession.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;

class ApplicationTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        ASSERT_TRUE(desktop.isReady()) << "no Xvfb with trayer";
        appHome = std::make_unique<AppHome>(root + "/person");
    }

    DesktopSession desktop;
    std::unique_ptr<AppHome> appHome;
};

TEST_F(ApplicationTest, SecondStartHandsOverToTheRunningCopyAndExitsAtOnce) {
    AppRun first(*appHome, desktop.displayName());
    ASSERT_TRUE(first.waitUntilServing()) << first.errors();

    AppRun second(*appHome, desktop.displayName());
    EXPECT_EQ(second.waitForExit(5s), 0) << second.errors();
    EXPECT_TRUE(first.isRunning());
}

} // namespace
