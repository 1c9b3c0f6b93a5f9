// The emitter's particles follow their birth values exactly: where they are
// after any number of frames, which are dropped, how a pause is caught up,
// and how they are composed on screen.
#include "platform/animation/EmitterLayer.h"
#include "platform/animation/Layer.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;
constexpr double begin = 1000; // media time at which the cells start

// A white 4 x 4 picture, as the particle system tints.
QImage whiteSquare() {
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// The smoke's motion without its spread: -250 points per second at 155
// degrees (so 250 towards -25 degrees), pulled right by 20 and down by 50.
std::shared_ptr<EmitterCell> steadyCell() {
    auto cell = std::make_shared<EmitterCell>();
    cell->birthRate = 10;
    cell->beginTime = begin;
    cell->lifetime = 5;
    cell->velocity = -250;
    cell->emissionLongitude = 155 * pi / 180;
    cell->xAcceleration = 20;
    cell->yAcceleration = -50;
    cell->contents = whiteSquare();
    return cell;
}

// The smoke's cell with all its ranges.
std::shared_ptr<EmitterCell> spreadCell() {
    auto cell = steadyCell();
    cell->lifetime = 20;
    cell->lifetimeRange = 10;
    cell->velocityRange = 50;
    cell->emissionRange = 0.3 * pi;
    cell->spinRange = 5;
    cell->scale = 0.3;
    cell->scaleRange = 0.2;
    cell->color = QColor::fromRgbF(1, 0.5, 0);
    cell->redRange = cell->greenRange = cell->blueRange = 0.8f;
    return cell;
}

EmitterLayer layerWith(std::shared_ptr<EmitterCell> cell, std::uint32_t seed = 7) {
    EmitterLayer layer;
    layer.emitterPosition = QPointF(100, 200);
    layer.seed(seed);
    layer.setEmitterCells({std::move(cell)});
    return layer;
}

// Advances in frames of 1/60 s from the begin time to begin + seconds.
void runFrames(EmitterLayer& layer, double seconds) {
    const int frames = int(std::lround(seconds * 60));
    for (int i = 0; i <= frames; ++i)
        layer.advance(begin + i / 60.0);
}

TEST(EmitterLayerTest, ParticlesMoveAlongMinus25DegreesAndFall) {
    EmitterLayer layer = layerWith(steadyCell());
    runFrames(layer, 1.0);
    const auto particles = layer.particles();
    ASSERT_EQ(particles.size(), 11u); // born at 0, 0.1, … 1.0 s
    const double vx = 250 * std::cos(-25 * pi / 180), vy = 250 * std::sin(-25 * pi / 180);
    for (std::size_t k = 0; k < particles.size(); ++k) {
        const double age = 1.0 - k / 10.0;
        SCOPED_TRACE(age);
        EXPECT_NEAR(particles[k].age, age, 1e-9);
        EXPECT_NEAR(particles[k].x, 100 + vx * age + 20 * age * age / 2, 1e-6);
        EXPECT_NEAR(particles[k].y, 200 + vy * age - 50 * age * age / 2, 1e-6);
        EXPECT_FLOAT_EQ(particles[k].alpha, 1);
        EXPECT_DOUBLE_EQ(particles[k].scale, 1);
    }
    EXPECT_GT(particles.front().x, 100 + 226); // right…
    EXPECT_LT(particles.front().y, 200 - 105); // …and down
}

TEST(EmitterLayerTest, SeededRunsRepeatWhateverTheFrameRate) {
    EmitterLayer framed = layerWith(spreadCell(), 42);
    runFrames(framed, 2.0);
    EmitterLayer jumped = layerWith(spreadCell(), 42);
    jumped.advance(begin + 2.0);
    EmitterLayer other = layerWith(spreadCell(), 43);
    other.advance(begin + 2.0);

    const auto a = framed.particles(), b = jumped.particles(), c = other.particles();
    ASSERT_EQ(a.size(), b.size());
    ASSERT_EQ(a.size(), 21u);
    bool differs = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x, b[i].x, 1e-9);
        EXPECT_NEAR(a[i].y, b[i].y, 1e-9);
        EXPECT_EQ(a[i].red, b[i].red);
        EXPECT_NEAR(a[i].angle, b[i].angle, 1e-9);
        differs = differs || std::abs(a[i].x - c[i].x) > 1e-6;
    }
    EXPECT_TRUE(differs) << "another seed gives other particles";
}

TEST(EmitterLayerTest, RangesSpreadEachParticleWithinTheirBounds) {
    auto cell = spreadCell();
    cell->birthRate = 500;
    EmitterLayer layer = layerWith(cell);
    layer.advance(begin + 4.0);
    const auto particles = layer.particles();
    ASSERT_GT(particles.size(), 1500u);
    double lowest = 1e9, highest = -1e9, slowest = 1e9, fastest = 0;
    for (const auto& p : particles) {
        if (p.age < 0.05)
            continue;
        // The initial velocity, from the position less the acceleration's part.
        const double vx = (p.x - 100 - 20 * p.age * p.age / 2) / p.age;
        const double vy = (p.y - 200 + 50 * p.age * p.age / 2) / p.age;
        const double direction = std::atan2(vy, vx) * 180 / pi;
        lowest = std::min(lowest, direction);
        highest = std::max(highest, direction);
        slowest = std::min(slowest, std::hypot(vx, vy));
        fastest = std::max(fastest, std::hypot(vx, vy));
        EXPECT_GE(p.lifetime, 10);
        EXPECT_LE(p.lifetime, 30);
        EXPECT_GE(p.scale, 0.1 - 1e-9);
        EXPECT_LE(p.scale, 0.5 + 1e-9);
        EXPECT_LE(std::abs(p.angle), 5 * p.age + 1e-9);
        // Orange (1, 0.5, 0) ± 0.8, limited to 0…1.
        EXPECT_GE(p.red, 0.2f - 1e-6f);
        EXPECT_LE(p.red, 1.0f);
        EXPECT_LE(p.blue, 0.8f + 1e-6f);
    }
    // -25 degrees, spread over 54 degrees in all; speeds 200 to 300.
    EXPECT_NEAR(lowest, -52, 1.5);
    EXPECT_NEAR(highest, 2, 1.5);
    EXPECT_NEAR(slowest, 200, 3);
    EXPECT_NEAR(fastest, 300, 3);
}

TEST(EmitterLayerTest, ColourRangeZeroKeepsTheCellsColour) {
    auto cell = spreadCell();
    cell->redRange = cell->greenRange = cell->blueRange = 0;
    EmitterLayer layer = layerWith(cell);
    layer.advance(begin + 1.0);
    for (const auto& p : layer.particles()) {
        EXPECT_EQ(p.red, 1.0f);
        EXPECT_EQ(p.green, float(cell->color.greenF()));
        EXPECT_EQ(p.blue, 0.0f);
    }
}

// Only what can still be seen is kept: a faded particle whose opacity never
// rises again is dropped at once, long before its lifetime ends.
TEST(EmitterLayerTest, FadedParticlesAreDroppedAndOnlyThose) {
    struct Case {
        const char* name;
        float alpha;
        float alphaSpeed;
        std::size_t kept; // after 5 s of 10 births a second, lifetime 20 s
    };
    const Case cases[] = {
        {"fading in a second", 1, -1, 10}, {"fading in half a second", 1, -2, 5},
        {"never fading", 1, 0, 51},        {"invisible at birth, brightening", 0, 0.5f, 51},
        {"invisible for good", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto cell = steadyCell();
        cell->lifetime = 20;
        cell->color.setAlphaF(c.alpha);
        cell->alphaSpeed = c.alphaSpeed;
        EmitterLayer layer = layerWith(cell);
        runFrames(layer, 5.0);
        EXPECT_EQ(layer.particleCount(), c.kept);
        for (const auto& p : layer.particles())
            EXPECT_TRUE(p.alpha > 0 || c.alphaSpeed > 0);
    }
}

// After a long pause (a hidden window) the next frame shows the stream as it
// would be had it kept flowing, making only the births that can be seen.
TEST(EmitterLayerTest, APauseIsCaughtUpFromTheClock) {
    auto cell = spreadCell();
    cell->alphaSpeed = -1;
    EmitterLayer paused = layerWith(cell);
    paused.advance(begin + 0.5);
    paused.advance(begin + 3600.5);
    EmitterLayer flowing = layerWith(cell);
    runFrames(flowing, 2.5);

    EXPECT_EQ(paused.particleCount(), flowing.particleCount());
    for (const auto& p : paused.particles())
        EXPECT_LT(p.age, 1.0);
    // Time never runs backwards.
    const std::size_t before = paused.particleCount();
    paused.advance(begin);
    EXPECT_EQ(paused.particleCount(), before);
}

TEST(EmitterLayerTest, BirthRateChangesReachTheRunningStream) {
    auto cell = steadyCell();
    EmitterLayer layer = layerWith(cell);
    layer.advance(begin + 0.95);
    EXPECT_EQ(layer.particleCount(), 10u);
    cell->birthRate = 0; // through the shared cell
    layer.advance(begin + 2.95);
    EXPECT_EQ(layer.particleCount(), 10u);
    cell->birthRate = 10; // births resume from the last frame, none of the pause's made up
    layer.advance(begin + 3.0);
    EXPECT_EQ(layer.particleCount(), 11u);
    layer.birthRate = 2; // the layer's multiplier
    layer.advance(begin + 3.52);
    EXPECT_EQ(layer.particleCount(), 21u);
}

TEST(EmitterLayerTest, ALineSpreadsBirthsAlongItsWidth) {
    auto cell = steadyCell();
    cell->velocity = 0;
    cell->birthRate = 200;
    EmitterLayer layer = layerWith(cell);
    layer.emitterShape = EmitterLayer::Shape::line;
    layer.emitterSize = QSizeF(40, 1);
    layer.advance(begin);
    layer.advance(begin + 1);
    double left = 1e9, right = -1e9;
    for (const auto& p : layer.particles()) {
        const double x0 = p.x - 20 * p.age * p.age / 2;
        left = std::min(left, x0);
        right = std::max(right, x0);
    }
    EXPECT_GE(left, 80);
    EXPECT_LT(left, 82);
    EXPECT_LE(right, 120);
    EXPECT_GT(right, 118);
}

// Particles of one emitter add up; the sum is laid over the view at the
// layer's opacity; y grows upwards.
TEST(EmitterLayerTest, ParticlesAddUpAndTheLayerSetsTheOpacity) {
    auto makeStill = [](QColor color) {
        auto cell = steadyCell();
        cell->velocity = 0;
        cell->xAcceleration = cell->yAcceleration = 0;
        cell->birthRate = 1;
        cell->color = color;
        return cell;
    };
    auto emitter = std::make_shared<EmitterLayer>();
    emitter->emitterPosition = QPointF(10, 20); // 20 up from the bottom of a 100-high view
    emitter->renderMode = EmitterLayer::RenderMode::additive;
    emitter->setEmitterCells(
        {makeStill(QColor::fromRgbF(1, 0, 0, 0.5)), makeStill(QColor::fromRgbF(0, 1, 0, 0.5))});
    Layer layer;
    layer.opacity = 0.5f;
    layer.addSublayer(emitter);
    layer.advance(begin);

    QImage view(50, 100, QImage::Format_ARGB32_Premultiplied);
    view.fill(Qt::transparent);
    {
        QPainter painter(&view);
        layer.render(painter, QSizeF(50, 100), QRectF(0, 0, 50, 100), 1);
    }
    const QColor centre = view.pixelColor(10, 80);
    // Red and green at half opacity add up to an opaque half yellow (laid
    // one over the other they would give less red than green, and 3/4 opacity);
    // the layer then halves the opacity.
    EXPECT_NEAR(centre.alphaF(), 0.5, 0.02);
    EXPECT_NEAR(centre.redF(), 0.5, 0.02);
    EXPECT_NEAR(centre.greenF(), 0.5, 0.02);
    EXPECT_EQ(centre.blue(), 0);
    EXPECT_EQ(view.pixelColor(10, 20).alpha(), 0); // where y = 20 would be if y ran down
}

} // namespace
