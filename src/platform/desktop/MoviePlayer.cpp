/*
 * Wraps a Qt media player whose decoded frames go to a video sink. Each frame that converts to an
 * image is stored and reported to the single frame observer. The end-of-media status becomes a
 * notification with the player as its object. Qt keeps positions in milliseconds, converted here
 * to seconds both ways.
 */
#include "platform/desktop/MoviePlayer.h"

#include "platform/desktop/VideoFrameImage.h"
#include "platform/runtime/NotificationCenter.h"

#include <QMediaPlayer>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

const std::string MoviePlayer::didPlayToEndTimeNotification = "MoviePlayerDidPlayToEndTime";

MoviePlayer::MoviePlayer(const std::string& url)
    : player(std::make_unique<QMediaPlayer>()), sink(std::make_unique<QVideoSink>()) {
    player->setVideoSink(sink.get());
    // The sink is the connection's context, so the handler is dropped together with the sink.
    QObject::connect(sink.get(), &QVideoSink::videoFrameChanged, sink.get(),
                     [this](const QVideoFrame& next) {
                         // Quickly, on this thread: the decoder waits for it.
                         QImage image = VideoFrameImage::of(next);
                         // A frame that cannot be converted leaves the previous picture showing.
                         if (image.isNull())
                             return;
                         frame = std::move(image);
                         if (frameObserver)
                             frameObserver();
                     });
    QObject::connect(player.get(), &QMediaPlayer::mediaStatusChanged, player.get(),
                     [this](QMediaPlayer::MediaStatus status) {
                         if (status == QMediaPlayer::EndOfMedia)
                             NotificationCenter::defaultCenter().post(didPlayToEndTimeNotification,
                                                                      this);
                     });
    // The source is set after both handlers are connected, so no early frame or status change is
    // missed.
    player->setSource(QUrl(QString::fromStdString(url)));
}

MoviePlayer::~MoviePlayer() {
    // The sink goes first: no picture may reach a player half torn down.
    player->setVideoSink(nullptr);
}

void MoviePlayer::play() {
    player->play();
}

void MoviePlayer::pause() {
    player->pause();
}

bool MoviePlayer::isPlaying() const {
    return player->playbackState() == QMediaPlayer::PlayingState;
}

void MoviePlayer::seekToTime(double seconds) {
    // Milliseconds are truncated: 1.2345 s becomes 1234 ms.
    player->setPosition(qint64(seconds * 1000));
}

double MoviePlayer::currentTime() const {
    return double(player->position()) / 1000;
}
