// The search window on a real X server with and without a compositing
// manager: a shadow in a transparent margin only where windows are
// composited, the window's own border everywhere.
#include "interface/controls/ShadowFrame.h"
#include "interface/search/JumpWindowController.h"
#include "platform/desktop/Compositor.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A compositing manager on the test's X server for as long as it lives.
class CompositingManager {
public:
    CompositingManager() {
        process.start("xcompmgr", {});
        started = process.waitForStarted(5000) &&
                  TestSupport::runUntil([] { return Compositor::isRunning(); });
    }
    ~CompositingManager() {
        process.terminate();
        process.waitForFinished(5000);
        TestSupport::runUntil([] { return !Compositor::isRunning(); });
    }
    bool started = false;

private:
    QProcess process;
};

} // namespace

TEST(SearchWindowShadowTest, ShadowOnlyWhereWindowsAreComposited) {
    ASSERT_FALSE(Compositor::isRunning()) << "the suite's X server runs no compositor";
    {
        JumpWindowController plain;
        EXPECT_EQ(dynamic_cast<ShadowFrame*>(plain.window()), nullptr);
        EXPECT_FALSE(plain.window()->testAttribute(Qt::WA_TranslucentBackground));
    }

    CompositingManager manager;
    ASSERT_TRUE(manager.started) << "xcompmgr did not claim the display";
    JumpWindowController controller;
    controller.showWindow(nullptr);
    auto* frame = dynamic_cast<ShadowFrame*>(controller.window());
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(TestSupport::runUntil([&] { return frame->isActiveWindow(); }));
    ASSERT_NE(controller.searchField, nullptr);
    EXPECT_TRUE(controller.searchField->hasFocus()) << "the field still takes the typing";

    const QImage image = frame->grab().toImage();
    const QRect content = frame->content()->geometry();
    EXPECT_EQ(content.left(), ShadowFrame::margin);
    EXPECT_EQ(qAlpha(image.pixel(content.center())), 255) << "the content is opaque";
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << "the shadow fades out at the margin's edge";
    const int y = content.center().y();
    const int nearEdge = qAlpha(image.pixel(content.left() - 2, y));
    const int halfway = qAlpha(image.pixel(content.left() - ShadowFrame::margin / 2, y));
    EXPECT_GT(nearEdge, halfway);
    EXPECT_GT(halfway, 0);
    EXPECT_LT(nearEdge, 128) << "a soft shadow, not a band";
    // Light from above: more shadow below the content than above it.
    const int x = content.center().x();
    EXPECT_GT(qAlpha(image.pixel(x, content.bottom() + 6)),
              qAlpha(image.pixel(x, content.top() - 6)));
}
