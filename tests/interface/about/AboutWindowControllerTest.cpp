// The About window on a clock of the test's own: the version label, the three
// timed steps and the desktop's reduce-motion setting at each of them, a
// second showing, the movie's loop, a hidden window and missing resources.
#include "interface/about/AboutWindowController.h"

#include "platform/animation/MediaClock.h"
#include "platform/desktop/MoviePlayer.h"
#include "platform/files/Bundle.h"
#include "platform/runtime/NotificationCenter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

constexpr double pi = std::numbers::pi;

class AboutWindowControllerTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // The clock is set before any test shows the window, so the load time and every step are
        // measured on now rather than on the media clock; OnTheMediaClockTheStepsRunByThemselves
        // uses a controller without it.
        controller.setClock([this] { return now; });
    }
    void TearDown() override { SandboxTest::TearDown(); }

    // Moves the clock to seconds after the window loaded and runs what is due.
    void at(double seconds) {
        // Times in these tests are offsets from loaded. For example, at(2.999) sets now to
        // 1002.999, so runDueSteps still finds the 3 s tilt not yet due.
        now = loaded + seconds;
        controller.runDueSteps();
    }
    void reduceMotion(bool on) {
        // An AnimationDurationFactor of 0 in the sandbox's kdeglobals turns reduce motion on, and
        // an empty file turns it off, as ReduceMotionIsReadAtEachStep shows.
        TestSupport::writeFile(configHome + "/kdeglobals",
                               on ? "[KDE]\nAnimationDurationFactor=0\n" : "");
    }
    // This is null until the tilt step gives the icon view a layer, which the check at 2.999 s
    // relies on.
    Layer* iconLayer() { return controller.iconImageView->layer(); }
    // Each start of the particles adds one emitter sublayer to the smoke view, so this counts the
    // particle streams started.
    std::size_t streams() { return controller.smokeView->layer().sublayers().size(); }

    // The window loads at time 1000, because now starts equal to loaded and the clock is read when
    // showWindow runs.
    double loaded = 1000;
    double now = loaded;
    AboutWindowController controller;
};

// A label with a short version reads "Version 2.1", and one without it reads just "Version". After
// the dictionary is restored, the shipped version QM_VERSION shows.
TEST_F(AboutWindowControllerTest, VersionLabelShowsTheShortVersionOrKeepsItsText) {
    auto& info = Bundle::infoDictionary();
    const Value::Dictionary saved = info;
    struct Case {
        std::optional<std::string> version;
        const char* label;
    } cases[] = {{"2.1", "Version 2.1"}, {std::nullopt, "Version"}};
    for (const auto& c : cases) {
        // The key is erased first so that the nullopt case cannot see the value left by the case
        // before it.
        info.erase("CFBundleShortVersionString");
        if (c.version)
            info["CFBundleShortVersionString"] = *c.version;
        // Each case gets a new controller, so its label is built from the dictionary as it stands
        // at that moment.
        AboutWindowController fresh;
        fresh.showWindow();
        EXPECT_EQ(fresh.versionTextField->text().toStdString(), c.label);
    }
    // The dictionary is put back so that later tests see the shipped version.
    info = saved;
    AboutWindowController built;
    // Loading the window without showing it is enough to fill in the label.
    built.window();
    EXPECT_EQ(built.versionTextField->text().toStdString(), std::string("Version ") + QM_VERSION);
}

// The tilt comes at 3.0 s, the shake at 3.22 s and the particles at 3.32 s after loading. Each is
// checked just before and at its moment.
TEST_F(AboutWindowControllerTest, TiltShakeAndParticlesComeAtTheirMoments) {
    controller.showWindow();
    const QSizeF bounds(controller.iconImageView->size());

    at(2.999);
    EXPECT_FALSE(iconLayer());
    EXPECT_EQ(streams(), 0u);

    at(3.0);
    ASSERT_TRUE(iconLayer());
    // Turned about its centre: the anchor moved there without moving the picture.
    EXPECT_EQ(iconLayer()->anchorPoint, QPointF(0.5, 0.5));
    // The anchor moves from its default to (0.5, 0.5), so the position must move to the centre of
    // the bounds by the same amount, or the picture would jump.
    EXPECT_EQ(iconLayer()->position, QPointF(bounds.width() / 2, bounds.height() / 2));
    auto rotation = iconLayer()->animationForKey("rotation");
    ASSERT_TRUE(rotation);
    EXPECT_EQ(rotation->keyPath, "transform.rotation");
    // The values are radians: the icon swings to -0.18π and settles at -0.08π, which is -14.4
    // degrees.
    EXPECT_EQ(rotation->values, (std::vector<double>{0, -0.18 * pi, -0.12 * pi, -0.08 * pi}));
    auto angleAt = [&](double seconds) {
        return iconLayer()->presentationValue("transform.rotation", loaded + seconds);
    };
    EXPECT_EQ(angleAt(3.0), 0);
    // Ease-in: a third of the way through the time is less than a third of the way.
    EXPECT_GT(angleAt(3.0 + 0.25 / 3), -0.18 * pi * 0.5);
    EXPECT_LT(angleAt(3.0 + 0.25 / 3), 0);
    // At 3.25 s, 0.25 s after the start, the angle has reached the last key value.
    EXPECT_NEAR(angleAt(3.25), -0.08 * pi, 1e-9);
    // The last angle is held long after the end, at 100 s.
    EXPECT_NEAR(angleAt(100), -0.08 * pi, 1e-9); // stays turned
    EXPECT_EQ(iconLayer()->presentationValue("transform.translation.x", loaded + 3.2), 0);
    EXPECT_EQ(streams(), 0u);

    at(3.219);
    // At 3.219 s only the rotation exists. At 3.22 s the shake adds two animations, one for x and
    // one for y.
    EXPECT_EQ(iconLayer()->animationCount(), 1u);
    at(3.22);
    EXPECT_EQ(iconLayer()->animationCount(), 3u);
    // One cycle of 0.1 s through -2, 2, -1, 1, 0 (x) and -3, 3, -1.5, 1.5, 0 (y),
    // eased in and out: halfway through it is at the middle key value.
    EXPECT_NEAR(iconLayer()->presentationValue("transform.translation.x", now + 0.05), -1, 1e-9);
    EXPECT_NEAR(iconLayer()->presentationValue("transform.translation.y", now + 0.05), -1.5, 1e-9);
    // A million seconds later is a whole number of 0.1 s cycles, so the same phase gives the same
    // value. The looser tolerance allows for rounding at large times.
    EXPECT_NEAR(iconLayer()->presentationValue("transform.translation.y", now + 1e6 + 0.05), -1.5,
                1e-6);
    // The shake never ends.
    EXPECT_TRUE(iconLayer()->isAnimating(now + 1e9));
    EXPECT_EQ(streams(), 0u);

    at(3.32);
    EXPECT_EQ(streams(), 1u);
    ASSERT_TRUE(controller.smokeView->emitter());
    EXPECT_EQ(controller.smokeView->emitter()->emitterCells().size(), 28u);

    // The icon as drawn: turned by -14.4 degrees about the centre, then moved.
    const QTransform drawn = iconLayer()->presentationTransform(bounds, now + 0.05);
    const QPointF centre(bounds.width() / 2, bounds.height() / 2);
    // The turn is about the centre, so the centre moves only by the translation: (-1, -1.5).
    const QPointF moved = drawn.map(centre) - centre;
    EXPECT_NEAR(moved.x(), -1, 1e-6);
    EXPECT_NEAR(moved.y(), -1.5, 1e-6);
    // The vector from the centre to the middle of the right edge keeps the rotation's angle, which
    // shows that the translation did not distort the turn.
    const QPointF corner =
        drawn.map(QPointF(bounds.width(), bounds.height() / 2)) - drawn.map(centre);
    EXPECT_NEAR(std::atan2(corner.y(), corner.x()), -0.08 * pi, 1e-9);
}

TEST_F(AboutWindowControllerTest, OnTheMediaClockTheStepsRunByThemselves) {
    AboutWindowController about; // on its own clock, not the test's
    const double start = MediaClock::now();
    about.showWindow();
    ASSERT_TRUE(
        TestSupport::runUntil([&] { return about.smokeView->layer().sublayers().size() == 1; }));
    // The real clock must have run for at least the 3.32 s before the particles.
    EXPECT_GE(MediaClock::now() - start, 3.32);
    ASSERT_TRUE(about.iconImageView->layer());
    EXPECT_EQ(about.iconImageView->layer()->animationCount(), 3u);
    const auto rotation = about.iconImageView->layer()->animationForKey("rotation");
    ASSERT_TRUE(rotation);
    // Never early; how late depends on the machine's load.
    EXPECT_GE(rotation->beginTime - start, 3.0);
}

// The setting is read again at each step. "On at 2.5 s" is written before the first runDueSteps
// call, at 2.5 s, so both steps are skipped. At 3.1 s the tilt has already run but the shake has
// not.
TEST_F(AboutWindowControllerTest, ReduceMotionIsReadAtEachStep) {
    struct Case {
        const char* name;
        std::optional<double> switchedOnAt; // seconds after loading; none: stays off
        bool tilt, shake;
    } cases[] = {
        {"off throughout", std::nullopt, true, true},
        {"on before loading", -1.0, false, false},
        {"on at 2.5 s", 2.5, false, false},
        {"on between the tilt and the shake", 3.1, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A negative switchedOnAt means the setting is on before the controller is even built.
        reduceMotion(c.switchedOnAt && *c.switchedOnAt < 0);
        AboutWindowController about;
        // Each case has its own controller with its own clock. The fixture's controller is not
        // used here.
        double clock = loaded;
        about.setClock([&] { return clock; });
        about.showWindow();
        for (double step : {2.5, 3.0, 3.1, 3.22, 3.32}) {
            // The setting is switched before the step at that time runs, so that step already
            // reads the new value.
            if (c.switchedOnAt && *c.switchedOnAt == step)
                reduceMotion(true);
            clock = loaded + step;
            about.runDueSteps();
        }
        Layer* layer = about.iconImageView->layer();
        EXPECT_EQ(layer && layer->animationForKey("rotation"), c.tilt);
        // The tilt adds one animation and the shake adds two. For example, tilt only gives 1, and
        // both give 3.
        EXPECT_EQ(layer ? layer->animationCount() : 0u, std::size_t(c.tilt) + 2 * c.shake);
        // The particles start whatever the setting says.
        EXPECT_EQ(about.smokeView->layer().sublayers().size(), 1u);
        // The setting is reset so that the next case starts with it off.
        reduceMotion(false);
    }
}

// At 8 s after the second showing, no step runs again: there are still 3 animations and one
// stream, but the movie player is a new one.
TEST_F(AboutWindowControllerTest, SecondShowingStartsANewMovieButNoNewAnimations) {
    controller.showWindow();
    at(4);
    auto first = controller.movieView->player();
    ASSERT_TRUE(first);
    // The first movie must be past 0.3 s, so that a new one starting near 0 is told apart from it.
    ASSERT_TRUE(TestSupport::runUntil([&] { return first->currentTime() > 0.3; }));

    controller.close();
    controller.showWindow();
    at(8);
    auto second = controller.movieView->player();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_LT(second->currentTime(), 0.3);
    EXPECT_TRUE(second->isPlaying());
    EXPECT_EQ(iconLayer()->animationCount(), 3u);
    EXPECT_EQ(streams(), 1u);
}

TEST_F(AboutWindowControllerTest, EndOfAMovieSeeksToZeroAndPlaysOn) {
    controller.showWindow();
    auto player = controller.movieView->player();
    ASSERT_TRUE(player);
    // The player must be past 0.5 s, so that the seek back to zero shows as a drop below 0.3 s.
    ASSERT_TRUE(TestSupport::runUntil([&] { return player->currentTime() > 0.5; }));
    // Any player's end restarts the one shown: the observer filters no sender.
    MoviePlayer other(std::string("file://") + QM_FIXTURES_DIR + "/short.mov");
    NotificationCenter::defaultCenter().post(MoviePlayer::didPlayToEndTimeNotification, &other);
    EXPECT_TRUE(TestSupport::runUntil([&] { return player->currentTime() < 0.3; }));
    EXPECT_TRUE(player->isPlaying());
}

// Closing the window stops the icon, the particles and the movie. Showing it again restarts all
// three.
TEST_F(AboutWindowControllerTest, AHiddenWindowRunsNoFramesAndCatchesUpWhenShown) {
    controller.showWindow();
    at(3.32);
    EXPECT_TRUE(controller.iconImageView->isAnimating());
    EXPECT_TRUE(controller.smokeView->isAnimating());
    EXPECT_TRUE(controller.movieView->player()->isPlaying());

    controller.close();
    EXPECT_FALSE(controller.iconImageView->isAnimating());
    EXPECT_FALSE(controller.smokeView->isAnimating());
    EXPECT_FALSE(controller.movieView->player()->isPlaying());

    controller.showWindow();
    EXPECT_TRUE(controller.iconImageView->isAnimating());
    EXPECT_TRUE(controller.smokeView->isAnimating());
    EXPECT_TRUE(controller.movieView->player()->isPlaying());
}

TEST_F(AboutWindowControllerTest, WithoutTheMovieTheRestOfTheWindowWorks) {
    TestSupport::withdrawResources();
    controller.showWindow();
    // Resources are withdrawn only while showWindow runs, and the movie player is still missing
    // after they are restored. The label and the timed steps work without them.
    TestSupport::restoreResources();
    EXPECT_FALSE(controller.movieView->player());
    EXPECT_EQ(controller.versionTextField->text().toStdString(),
              std::string("Version ") + QM_VERSION);
    at(3.32);
    EXPECT_TRUE(iconLayer());
    EXPECT_EQ(streams(), 1u);
}

} // namespace
