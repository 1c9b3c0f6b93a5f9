// The search window's life: its mode at start, and closing when it stops
// being the active window.
#include "interface/search/JumpWindowController.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QWidget>

TEST_F(SandboxTest, SearchWindowStartsInMemoryModeAndClosesWhenAnotherWindowIsActivated) {
    JumpWindowController controller;
    EXPECT_EQ(controller.mode, JumpWindowController::Mode::Memory);
    EXPECT_FALSE(controller.isWindowLoaded());

    controller.showWindow(nullptr);
    QWidget* window = controller.window();
    ASSERT_TRUE(TestSupport::runUntil([&] { return window->isActiveWindow(); }));
    EXPECT_EQ(controller.searchField->placeholderText(), "Search for Memory URL");
    EXPECT_TRUE(controller.searchField->hasFocus());
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    QWidget other;
    other.show();
    other.activateWindow();
    EXPECT_TRUE(TestSupport::runUntil([&] { return !window->isVisible(); }));

    // Shown again, then closed by its own action.
    controller.showWindow(nullptr);
    ASSERT_TRUE(TestSupport::runUntil([&] { return window->isActiveWindow(); }));
    controller.close();
    EXPECT_FALSE(window->isVisible());
    controller.close(); // closing a closed window does nothing more
}
