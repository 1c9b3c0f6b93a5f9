// The smoke view's stream: the cells it makes and their values, what the
// configuration changes, and that frames run only while it is on screen.
#include "interface/about/SmokeView.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

// The view's 400 × 300 size is what the emitter position below is worked out from.
struct SmokeViewTest : ::testing::Test {
    SmokeView view;
    SmokeViewTest() { view.resize(400, 300); }
};

// There are 7 colours × 4 shapes. Colours are the outer loop, so cell i has colour i / 4 and shape
// i % 4. For example, cell 9 is blue with shape 1.
TEST_F(SmokeViewTest, DefaultStreamIs28CellsInColourMajorOrder) {
    view.startEmitting();
    ASSERT_TRUE(view.emitter());
    const auto& cells = view.emitter()->emitterCells();
    ASSERT_EQ(cells.size(), 28u);
    const std::vector<QImage> shapes = view.makeParticleImages();
    ASSERT_EQ(shapes.size(), 4u);
    const QColor colours[] = {QColor::fromRgbF(1, 0, 0),     QColor::fromRgbF(0, 1, 0),
                              QColor::fromRgbF(0, 0, 1),     QColor::fromRgbF(1, 1, 0),
                              QColor::fromRgbF(0.5, 0, 0.5), QColor::fromRgbF(1, 0.5, 0),
                              QColor::fromRgbF(0, 1, 1)};
    // Every cell shares the begin time of the first cell.
    const double begin = cells[0]->beginTime;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        const EmitterCell& cell = *cells[i];
        EXPECT_EQ(cell.color, colours[i / 4]);
        EXPECT_EQ(cell.contents, shapes[i % 4]);
        EXPECT_EQ(cell.beginTime, begin);
        EXPECT_EQ(cell.birthRate, 20);
        EXPECT_EQ(cell.lifetime, 20);
        EXPECT_EQ(cell.lifetimeRange, 10);
        EXPECT_EQ(cell.velocity, -250);
        EXPECT_EQ(cell.velocityRange, 50);
        EXPECT_NEAR(cell.emissionLongitude, 2.70526, 1e-5);
        EXPECT_NEAR(cell.emissionRange, 0.3 * pi, 1e-12);
        EXPECT_EQ(cell.spin, 0);
        EXPECT_EQ(cell.spinRange, 5);
        EXPECT_EQ(cell.scale, 0.3);
        EXPECT_EQ(cell.scaleRange, 0.2);
        EXPECT_FLOAT_EQ(cell.redRange, 0.8f);
        EXPECT_FLOAT_EQ(cell.greenRange, 0.8f);
        EXPECT_FLOAT_EQ(cell.blueRange, 0.8f);
        EXPECT_EQ(cell.alphaSpeed, -1);
        EXPECT_EQ(cell.xAcceleration, 20);
        EXPECT_EQ(cell.yAcceleration, -50);
        // Each shape image measures 20 × 20 points.
        EXPECT_EQ(cell.contents.deviceIndependentSize(), QSizeF(20, 20));
    }
    // The emitter: 22 in from the right, 50 down from the top of a y-up view.
    const EmitterLayer& emitter = *view.emitter();
    // 378 is 400 − 22. With y up, 50 below the top of a 300-point view is 250.
    EXPECT_EQ(emitter.emitterPosition, QPointF(378, 250));
    EXPECT_EQ(emitter.emitterShape, EmitterLayer::Shape::line);
    EXPECT_EQ(emitter.emitterSize, QSizeF(1, 1));
    EXPECT_EQ(emitter.renderMode, EmitterLayer::RenderMode::additive);
    EXPECT_EQ(emitter.birthRate, 1);
    EXPECT_FLOAT_EQ(view.layer().opacity, 0.45f);
    ASSERT_EQ(view.layer().sublayers().size(), 1u);
    // The new emitter is the view layer's only sublayer.
    EXPECT_EQ(view.layer().sublayers()[0], view.emitter());
}

// Image and text particles become confetti with all the shapes. Two colours give 2 × 4 = 8 cells.
// A colour range of 0 zeroes the cells' ranges. With no colours there are no cells, but the
// emitter still exists.
TEST_F(SmokeViewTest, ConfigurationChangesWhatTheStreamIsMadeOf) {
    struct Case {
        const char* name;
        std::function<void(Config&)> change;
        std::size_t cells;
        float colourRange;
    };
    QImage picture(8, 8, QImage::Format_ARGB32);
    const Case cases[] = {
        // Images and texts are replaced by the confetti shapes.
        {"image particles", [&](Config& c) { c.particle = Particle::image({picture}); }, 28, 0.8f},
        {"text particles",
         [](Config& c) { c.particle = Particle::text(QSizeF(30, 12), {StyledText("a", {})}); }, 28,
         0.8f},
        {"two colours", [](Config& c) { c.colors.resize(2); }, 8, 0.8f},
        {"colour range 0", [](Config& c) { c.colorRange = 0; }, 28, 0},
        {"no colours", [](Config& c) { c.colors.clear(); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmokeView fresh;
        fresh.resize(400, 300);
        // The configuration is changed before startEmitting, which reads it.
        c.change(fresh.config());
        fresh.startEmitting();
        // After starting, even the image and text cases hold confetti with every shape allowed.
        const auto* confetti = std::get_if<Particle::Confetti>(&fresh.config().particle.kind);
        ASSERT_NE(confetti, nullptr);
        EXPECT_EQ(confetti->allowedShapes, allConfettiShapes());
        ASSERT_TRUE(fresh.emitter()); // set even when it has nothing to emit
        EXPECT_EQ(fresh.layer().sublayers().size(), 1u);
        const auto& cells = fresh.emitter()->emitterCells();
        EXPECT_EQ(cells.size(), c.cells);
        for (const auto& cell : cells) {
            EXPECT_EQ(cell->redRange, c.colourRange);
            EXPECT_EQ(cell->blueRange, c.colourRange);
        }
        // Each cell is born at 20 per second, every 0.05 s. Over 0 to 0.5 s that gives 11 births
        // per cell, so 28 × 11 = 308. With no cells the emitter is advanced to 0.
        fresh.emitter()->advance(cells.empty() ? 0 : cells[0]->beginTime + 0.5);
        EXPECT_EQ(fresh.emitter()->particleCount(), c.cells * 11); // born at 0, 0.05, … 0.5 s
    }
}

TEST_F(SmokeViewTest, CustomizeGetsTheRunningCells) {
    std::vector<std::shared_ptr<EmitterCell>> received;
    std::size_t cellsOnEmitter = 0;
    view.config().customize = [&](const std::vector<std::shared_ptr<EmitterCell>>& cells) {
        received = cells;
        cellsOnEmitter = view.layer().sublayers().empty()
                             ? 0
                             : view.layer().sublayers().back()->emitterCells().size();
        // Cell 0 at 100 per second is born every 0.01 s, giving 51 births from 0 to 0.5 s. Every
        // other cell is silenced.
        cells[0]->birthRate = 100;
        for (std::size_t i = 1; i < cells.size(); ++i)
            cells[i]->birthRate = 0;
    };
    view.startEmitting();
    ASSERT_EQ(received.size(), 28u);
    EXPECT_EQ(received, view.emitter()->emitterCells());
    EXPECT_EQ(cellsOnEmitter, 0u) << "the emitter joins the view's layer after customize";
    const double begin = received[0]->beginTime;
    view.emitter()->advance(begin + 0.5);
    EXPECT_EQ(view.emitter()->particleCount(), 51u);
    // Raised to 20 at 0.5 s, cell 1 is born at 0.5, 0.55 … 0.9 s, which is 9 births. Cell 0
    // reaches 91 births by 0.9 s.
    received[1]->birthRate = 20; // kept cells still steer the stream
    view.emitter()->advance(begin + 0.9);
    EXPECT_EQ(view.emitter()->particleCount(), 91u + 9u);
    // Later changes to the configuration do not reach it.
    view.config().colorRange = 0;
    EXPECT_FLOAT_EQ(received[2]->redRange, 0.8f);
}

// The old stream stays first, and emitter() returns the newest one. Advancing the view's layer
// advances both streams, giving 308 particles each.
TEST_F(SmokeViewTest, ASecondStartAddsASecondStream) {
    view.startEmitting();
    const auto first = view.emitter();
    view.startEmitting();
    ASSERT_EQ(view.layer().sublayers().size(), 2u);
    EXPECT_EQ(view.layer().sublayers()[0], first);
    EXPECT_EQ(view.layer().sublayers()[1], view.emitter());
    EXPECT_NE(first, view.emitter());
    const double begin = view.emitter()->emitterCells()[0]->beginTime;
    view.layer().advance(begin + 0.5);
    EXPECT_EQ(first->particleCount(), 308u);
    EXPECT_EQ(view.emitter()->particleCount(), 308u);
}

// Frames run only while the view is on screen; a hidden window runs no timer.
TEST(SmokeViewFramesTest, FramesRunOnlyWhileTheViewIsShown) {
    // The window is larger than the view, so pixels with x of 400 or more lie outside the view.
    QWidget window;
    window.resize(500, 360);
    auto* view = new SmokeView(&window);
    view->setGeometry(0, 0, 400, 300);
    window.show();
    ASSERT_TRUE(TestSupport::runUntil([&] { return view->isVisible(); }));
    EXPECT_FALSE(view->isAnimating()) << "nothing to draw before the stream starts";

    view->startEmitting();
    EXPECT_TRUE(view->isAnimating());
    // The stream draws over the window around the view as well.
    QImage frame;
    // The window is grabbed on every pass, so frame holds the last grab, taken once more than 100
    // particles exist.
    ASSERT_TRUE(TestSupport::runUntil([&] {
        frame = window.grab().toImage();
        return view->emitter()->particleCount() > 100;
    }));
    std::size_t coloured = 0, outside = 0;
    // The pixel near the bottom-left corner is taken as the background colour.
    const QColor background = frame.pixelColor(5, frame.height() - 5);
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x)
            if (frame.pixelColor(x, y) != background) {
                ++coloured;
                // Grabbed pixels are device pixels, so the view's 400-point width is scaled by the
                // device pixel ratio.
                outside += x >= 400 * frame.devicePixelRatio();
            }
    EXPECT_GT(coloured, 200u);
    EXPECT_GT(outside, 50u);

    // Hiding either the window or the view itself stops the frames, and showing it again restarts
    // them.
    window.hide();
    EXPECT_FALSE(view->isAnimating());
    window.show();
    EXPECT_TRUE(view->isAnimating());
    view->hide();
    EXPECT_FALSE(view->isAnimating());
    view->show();
    EXPECT_TRUE(view->isAnimating());
}

} // namespace
