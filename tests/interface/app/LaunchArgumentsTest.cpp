// What a start of the program asks for: the search window in a mode (as the
// global shortcuts do, for desktops where they cannot be bound), or the
// reopen.
#include "interface/app/LaunchArguments.h"
#include "interface/app/AppDelegate.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

using Mode = JumpWindowController::Mode;

class LaunchArgumentsTest : public SandboxTest {};

TEST_F(LaunchArgumentsTest, ModeOptionsShowTheSearchWindowInTheirMode) {
    struct Case {
        std::vector<std::string> arguments;
        bool again;
        Mode before;
        bool shown;
        Mode after;
    };
    const std::vector<Case> cases = {
        {{"--browser"}, true, Mode::Memory, true, Mode::Browser},
        {{"--memory"}, true, Mode::Browser, true, Mode::Memory},
        {{"--memory", "--browser"}, true, Mode::Memory, true, Mode::Browser},
        {{}, true, Mode::Browser, true, Mode::Browser}, // the reopen: the mode last used
        {{"--other"}, true, Mode::Memory, true, Mode::Memory},
        {{"--browser"}, false, Mode::Memory, true, Mode::Browser},
        {{}, false, Mode::Memory, false, Mode::Memory}, // a plain first start shows nothing
    };
    for (const Case& c : cases) {
        AppDelegate delegate;
        LaunchArguments arguments(delegate);
        JumpWindowController& jump = *delegate.jumpWindowController;
        jump.mode = c.before;
        if (c.again)
            arguments.startedAgain(c.arguments);
        else
            arguments.launched(c.arguments);
        const std::string label = ::testing::PrintToString(c.arguments) + (c.again ? " again" : "");
        EXPECT_EQ(jump.isWindowLoaded() && jump.window()->isVisible(), c.shown) << label;
        EXPECT_EQ(jump.mode, c.after) << label;
    }
}
