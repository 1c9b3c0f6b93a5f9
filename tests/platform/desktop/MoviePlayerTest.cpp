// Movies play from a file or a resource, tell when they reach their end, loop
// when the observer seeks back and plays, and pause while their view is hidden.
#include "platform/desktop/MoviePlayer.h"
#include "platform/desktop/MovieView.h"
#include "platform/runtime/NotificationCenter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const std::string shortMovie = std::string("file://") + QM_FIXTURES_DIR + "/short.mov";

TEST(MoviePlayerTest, EndOfPlaybackIsPostedAndSeekingToZeroPlaysItAgain) {
    auto player = std::make_shared<MoviePlayer>(shortMovie);
    int ends = 0;
    MoviePlayer* sender = nullptr;
    auto& center = NotificationCenter::defaultCenter();
    auto token = center.addObserver(MoviePlayer::didPlayToEndTimeNotification,
                                    [&](const Notification& note) {
                                        ++ends;
                                        sender = std::any_cast<MoviePlayer*>(note.object);
                                        player->seekToTime(0);
                                        player->play();
                                    });
    player->play();
    // The half-second movie comes round three times.
    EXPECT_TRUE(TestSupport::runUntil([&] { return ends >= 3; }, std::chrono::seconds(20)));
    EXPECT_EQ(sender, player.get());
    EXPECT_TRUE(player->isPlaying());
    EXPECT_FALSE(player->currentFrame().isNull());
    EXPECT_EQ(player->currentFrame().size(), QSize(32, 32));
    center.removeObserver(token);
}

TEST(MoviePlayerTest, ViewShowsPicturesAndPausesItsPlayerWhileHidden) {
    MovieView view;
    view.resize(64, 64);
    view.show();
    auto player = std::make_shared<MoviePlayer>("qrc:/galaxy.mov");
    view.setPlayer(player);
    player->play();
    ASSERT_TRUE(TestSupport::runUntil([&] { return !player->currentFrame().isNull(); }));
    EXPECT_EQ(player->currentFrame().size(), QSize(440, 180));

    view.hide();
    EXPECT_FALSE(player->isPlaying());
    const double hiddenAt = player->currentTime();
    // A witness plays the same movie meanwhile: once it is 0.3 s in, a hidden
    // player that went on would have moved as far.
    MoviePlayer witness("qrc:/galaxy.mov");
    witness.play();
    ASSERT_TRUE(TestSupport::runUntil(
        [&] { return !witness.currentFrame().isNull() && witness.currentTime() >= 0.3; }));
    witness.pause();
    EXPECT_NEAR(player->currentTime(), hiddenAt, 0.05);
    view.show();
    EXPECT_TRUE(player->isPlaying());

    // A player paused by hand stays paused across hiding and showing.
    player->pause();
    view.hide();
    view.show();
    EXPECT_FALSE(player->isPlaying());
}

TEST(MoviePlayerTest, AMovieThatCannotBeReadShowsNothing) {
    MoviePlayer missing("qrc:/no-such-movie.mov");
    missing.play();
    // The player stops once it found it cannot read the movie.
    ASSERT_TRUE(TestSupport::runUntil([&] { return !missing.isPlaying(); }));
    EXPECT_TRUE(missing.currentFrame().isNull());
}

} // namespace
