#pragma once

#include <QImage>

#include <functional>
#include <memory>
#include <string>

class QMediaPlayer;
class QVideoSink;

// Plays a movie from an address (a "qrc:" resource or a file), without sound,
// as pictures for a view. When it reaches its end it posts
// didPlayToEndTimeNotification on the default notification centre, with the
// player as the object, on the main thread, and stays at the end until it is
// sought back and played again. Main thread only.
class MoviePlayer {
public:
    static const std::string didPlayToEndTimeNotification;

    explicit MoviePlayer(const std::string& url);
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    void play();
    void pause();
    // Whether it was told to play (and not paused or stopped at the end since).
    bool isPlaying() const;
    void seekToTime(double seconds);
    // Seconds from the movie's start of the picture shown.
    double currentTime() const;

    // The picture of the moment (null before the first one).
    const QImage& currentFrame() const { return frame; }
    // Called on every new picture; one observer (the view showing it).
    void setFrameObserver(std::function<void()> observer) { frameObserver = std::move(observer); }

private:
    std::unique_ptr<QMediaPlayer> player;
    std::unique_ptr<QVideoSink> sink;
    QImage frame;
    std::function<void()> frameObserver;
};
