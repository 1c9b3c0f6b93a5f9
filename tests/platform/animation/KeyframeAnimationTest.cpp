// Keyframe animations and their timing curves: values between key times,
// cycles and repeats, what holds after the end, and the layer that draws them.
#include "platform/animation/KeyframeAnimation.h"
#include "platform/animation/Layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

namespace {

// The curve's y at x, found by sampling the parameter finely: an answer
// reached another way than the one under test.
double sampledCurve(double c1x, double c1y, double c2x, double c2y, double x) {
    // Evaluates one coordinate of a cubic Bezier curve whose end points are 0 and 1, with p1 and
    // p2 as the two control coordinates: 3(1-s)²s·p1 + 3(1-s)s²·p2 + s³.
    auto at = [](double s, double p1, double p2) {
        return 3 * (1 - s) * (1 - s) * s * p1 + 3 * (1 - s) * s * s * p2 + s * s * s;
    };
    const int steps = 200000;
    // For these control points x rises with s, so the first step whose end reaches x brackets it,
    // and y is read from that same step.
    for (int i = 1; i <= steps; ++i) {
        const double s0 = double(i - 1) / steps, s1 = double(i) / steps;
        const double x0 = at(s0, c1x, c2x), x1 = at(s1, c1x, c2x);
        if (x1 >= x) {
            // Linear interpolation inside the step; a flat step (x1 == x0) takes the step's start
            // and so avoids dividing by zero.
            const double f = x1 > x0 ? (x - x0) / (x1 - x0) : 0;
            return at(s0, c1y, c2y) + f * (at(s1, c1y, c2y) - at(s0, c1y, c2y));
        }
    }
    // Only an x past every step's end reaches here, and the curve ends at y = 1.
    return 1;
}

TEST(TimingFunctionTest, NamedCurvesFollowTheirBezierCurves) {
    struct Case {
        const char* name;
        TimingFunction function;
        double c1x, c1y, c2x, c2y;
    } cases[] = {
        {"linear", TimingFunction::linear(), 0, 0, 1, 1},
        {"ease-in", TimingFunction::easeIn(), 0.42, 0, 1, 1},
        {"ease-out", TimingFunction::easeOut(), 0, 0, 0.58, 1},
        {"ease-in-ease-out", TimingFunction::easeInEaseOut(), 0.42, 0, 0.58, 1},
        {"default", TimingFunction::defaultCurve(), 0.25, 0.1, 0.25, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Ends are exact and inputs outside 0…1 are clamped: -0.5 gives 0 and 1.5 gives 1.
        EXPECT_EQ(c.function.valueAt(0), 0);
        EXPECT_EQ(c.function.valueAt(1), 1);
        EXPECT_EQ(c.function.valueAt(-0.5), 0);
        EXPECT_EQ(c.function.valueAt(1.5), 1);
        // x accumulates in steps of 0.05 with rounding, but both sides are evaluated at the same
        // x, so the rounding cancels out.
        for (double x = 0.05; x < 1; x += 0.05)
            EXPECT_NEAR(c.function.valueAt(x), sampledCurve(c.c1x, c.c1y, c.c2x, c.c2y, x), 1e-6)
                << "at " << x;
    }
    EXPECT_NEAR(TimingFunction::easeIn().valueAt(0.5), 0.3153, 1e-3);
    // The control points (0.42, 0) and (0.58, 1) are mirror images about (0.5, 0.5), so the curve
    // passes exactly through that point.
    EXPECT_NEAR(TimingFunction::easeInEaseOut().valueAt(0.5), 0.5, 1e-9);
}

TEST(KeyframeAnimationTest, ValuesAtEvenKeyTimesThroughCyclesAndAfterTheEnd) {
    auto animation = KeyframeAnimation::animationWithKeyPath("transform.translation.x");
    animation->values = {0, 4, 2};
    animation->duration = 1;
    animation->beginTime = 10;
    struct Case {
        const char* name;
        float repeatCount;
        bool removedOnCompletion;
        KeyframeAnimation::FillMode fillMode;
        double time;
        std::optional<double> value;
    } cases[] = {
        {"before the begin time", 0, true, KeyframeAnimation::FillMode::removed, 9.9, std::nullopt},
        {"at the start", 0, true, KeyframeAnimation::FillMode::removed, 10, 0},
        {"between the first two keys", 0, true, KeyframeAnimation::FillMode::removed, 10.25, 2},
        {"at the middle key", 0, true, KeyframeAnimation::FillMode::removed, 10.5, 4},
        {"between the last two keys", 0, true, KeyframeAnimation::FillMode::removed, 10.75, 3},
        {"repeat count 0 plays once", 0, true, KeyframeAnimation::FillMode::removed, 11.25,
         std::nullopt},
        {"kept but not filled", 0, false, KeyframeAnimation::FillMode::removed, 12, std::nullopt},
        {"filled but removed", 0, true, KeyframeAnimation::FillMode::forwards, 12, std::nullopt},
        {"kept and filled forwards", 0, false, KeyframeAnimation::FillMode::forwards, 50, 2},
        {"second cycle", 3, true, KeyframeAnimation::FillMode::removed, 11.25, 2},
        {"after three cycles", 3, true, KeyframeAnimation::FillMode::removed, 13.25, std::nullopt},
        {"half a cycle more, filled", 2.5f, false, KeyframeAnimation::FillMode::forwards, 20, 4},
        {"forever", std::numeric_limits<float>::max(), true, KeyframeAnimation::FillMode::removed,
         1e7 + 10.25, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One animation object serves every case, so each case sets all three fields it varies.
        animation->repeatCount = c.repeatCount;
        animation->removedOnCompletion = c.removedOnCompletion;
        animation->fillMode = c.fillMode;
        const auto value = animation->valueAt(c.time);
        ASSERT_EQ(value.has_value(), c.value.has_value());
        if (value) {
            EXPECT_NEAR(*value, *c.value, 1e-6);
        }
    }
    animation->repeatCount = std::numeric_limits<float>::max();
    EXPECT_TRUE(animation->isRunning(1e12));
    animation->repeatCount = 0;
    // With repeat count 0 the animation runs over [10, 11): the end time itself is no longer
    // running.
    EXPECT_TRUE(animation->isRunning(10.9));
    EXPECT_FALSE(animation->isRunning(11));
}

TEST(KeyframeAnimationTest, LayerDrawsTheLastAnimationOfEachKeyPathAboutItsAnchor) {
    Layer layer;
    layer.anchorPoint = QPointF(0.5, 0.5);
    layer.position = QPointF(50, 50);
    KeyframeAnimation turn;
    turn.keyPath = "transform.rotation";
    turn.values = {std::numbers::pi / 2};
    turn.duration = 1;
    turn.removedOnCompletion = false;
    turn.fillMode = KeyframeAnimation::FillMode::forwards;
    // The last argument becomes the animation's begin time, as the next line checks.
    layer.addAnimation(turn, "turn", 5);
    EXPECT_EQ(layer.animationForKey("turn")->beginTime, 5);
    KeyframeAnimation move;
    move.keyPath = "transform.translation.x";
    move.values = {3};
    move.duration = 1;
    layer.addAnimation(move, std::nullopt, 5);
    move.values = {7};
    // Two unkeyed animations of the same key path are both kept, and the later one's value is the
    // one shown.
    layer.addAnimation(move, std::nullopt, 5);
    EXPECT_EQ(layer.presentationValue("transform.translation.x", 5.5), 7);
    // A key path with no animation presents 0.
    EXPECT_EQ(layer.presentationValue("transform.translation.y", 5.5), 0);

    // The right edge's middle of a 100 x 100 layer turns a quarter turn
    // about the centre (to the top's middle, y up), then moves 7 to the right.
    const QTransform drawn = layer.presentationTransform(QSizeF(100, 100), 5.5);
    // The point (100, 50) lies 50 right of the anchor at the centre. A quarter turn with y up
    // takes it to 50 above the anchor. Adding the position (50, 50) gives (50, 100), and the
    // translation of 7 gives (57, 100).
    const QPointF edge = drawn.map(QPointF(100, 50));
    EXPECT_NEAR(edge.x(), 57, 1e-9);
    EXPECT_NEAR(edge.y(), 100, 1e-9);
    EXPECT_TRUE(layer.isAnimating(5.5));
    // At 6 both animations have ended; the rotation still held by its forwards fill does not count
    // as animating.
    EXPECT_FALSE(layer.isAnimating(6));

    // A key replaces the animation of that key.
    turn.values = {0};
    layer.addAnimation(turn, "turn", 8);
    // The keyed rotation was replaced rather than added, so the count stays at three: it plus the
    // two unkeyed moves.
    EXPECT_EQ(layer.animationCount(), 3u);
    // Time 9 is the end of the new rotation, which began at 8; its final value 0 is held by the
    // forwards fill.
    EXPECT_EQ(layer.presentationValue("transform.rotation", 9), 0);
}

} // namespace
