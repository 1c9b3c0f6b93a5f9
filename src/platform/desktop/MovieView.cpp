/*
 * Shows a shared movie player's frames by registering itself as the player's frame observer, so
 * each new picture schedules a repaint. The observer is cleared whenever the player is replaced or
 * the view is destroyed. Painting fills black, then draws the frame aspect-fitted and centred.
 * Hiding pauses a playing player and remembers to resume it on the next show.
 */
#include "platform/desktop/MovieView.h"

#include <QPainter>

MovieView::MovieView(QWidget* parent) : QWidget(parent) {
    // Every pixel is painted by the black fill, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

MovieView::~MovieView() {
    if (moviePlayer)
        moviePlayer->setFrameObserver(nullptr);
}

void MovieView::setPlayer(std::shared_ptr<MoviePlayer> player) {
    if (moviePlayer)
        moviePlayer->setFrameObserver(nullptr);
    moviePlayer = std::move(player);
    // Cleared so that a hide seen with the old player does not start the new one.
    playWhenShown = false;
    if (moviePlayer)
        moviePlayer->setFrameObserver([this] { update(); });
    update();
}

void MovieView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (!moviePlayer || moviePlayer->currentFrame().isNull())
        return;
    const QImage& frame = moviePlayer->currentFrame();
    // Example: a 1920×1080 frame in a 400×400 view fits to 400×225, placed 87.5 from the top.
    QSizeF fitted = frame.size().scaled(size(), Qt::KeepAspectRatio);
    QRectF target(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                  fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, frame);
}

void MovieView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (moviePlayer && playWhenShown)
        moviePlayer->play();
    playWhenShown = false;
}

void MovieView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Set only when it was actually playing, so a movie paused by the user stays paused when shown
    // again.
    playWhenShown = moviePlayer && moviePlayer->isPlaying();
    if (playWhenShown)
        moviePlayer->pause();
}
