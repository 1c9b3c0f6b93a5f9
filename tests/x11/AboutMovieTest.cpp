// The About window's movie on a real X server with the GStreamer backend:
// the galaxy turns, so two pictures a second apart differ.
#include "interface/about/AboutWindowController.h"
#include "platform/desktop/MovieView.h"
#include "support/TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace std::chrono_literals;
using TestSupport::runUntil;

// The share of pixels whose colour differs between two pictures of one size.
double changedShare(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size() || x.isNull())
        return 0;
    long changed = 0;
    for (int row = 0; row < x.height(); ++row) {
        const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int column = 0; column < x.width(); ++column)
            if (std::abs(qGray(p[column]) - qGray(q[column])) > 24)
                ++changed;
    }
    return double(changed) / (double(x.width()) * x.height());
}

TEST_F(SandboxTest, TheAboutMovieTurnsOnScreen) {
    AboutWindowController about;
    about.showWindow();
    ASSERT_TRUE(about.movieView);
    MovieView* view = about.movieView;
    ASSERT_TRUE(
        runUntil([&] { return view->player() && !view->player()->currentFrame().isNull(); }, 15s))
        << "no picture came";
    const QImage first = view->grab().toImage();
    const double firstTime = view->player()->currentTime();
    if (const char* shots = std::getenv("QM_SCREENSHOT_DIR"))
        about.window()->grab().save(QString::fromLocal8Bit(shots) + "/about-0s.png");
    QImage second;
    EXPECT_TRUE(runUntil(
        [&] {
            second = view->grab().toImage();
            return view->player()->currentTime() > firstTime && changedShare(first, second) > 0.01;
        },
        15s))
        << "the picture stood still";
    const double secondTime = view->player()->currentTime();
    // The shot is of the window 4 s in, as a person sees it then.
    if (const char* shots = std::getenv("QM_SCREENSHOT_DIR")) {
        TestSupport::pump(3s);
        about.window()->grab().save(QString::fromLocal8Bit(shots) + "/about-4s.png");
    }
    EXPECT_TRUE(runUntil(
        [&] {
            return view->player()->currentTime() != secondTime &&
                   changedShare(second, view->grab().toImage()) > 0.01;
        },
        15s))
        << "the picture stood still";
}

} // namespace
