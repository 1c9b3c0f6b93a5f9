/*
 * Paints one image centred in the widget and, when a layer is wanted, through the layer's
 * presentation transform at the clock's time. A precise 16 ms timer repaints while the widget is
 * visible and the layer is still animating; show, hide, layer changes and each tick re-run that
 * check, so the timer stops itself when the animation ends.
 */
#include "interface/about/ImageView.h"

#include "platform/animation/MediaClock.h"

#include <QPainter>
#include <QTimerEvent>

namespace {
constexpr int frameInterval = 16; // milliseconds: about 60 frames a second
}

ImageView::ImageView(QWidget* parent) : QWidget(parent), clock(&MediaClock::now) {}

void ImageView::setImage(QImage image) {
    picture = std::move(image);
    update();
}

void ImageView::setWantsLayer(bool wanted) {
    // A second request keeps the existing layer and its animations; turning it off drops them.
    if (wanted && !viewLayer)
        viewLayer.emplace();
    else if (!wanted)
        viewLayer.reset();
    layerDidChange();
}

void ImageView::layerDidChange() {
    update();
    updateFrameTimer();
}

void ImageView::setClock(std::function<double()> newClock) {
    clock = std::move(newClock);
    layerDidChange();
}

void ImageView::updateFrameTimer() {
    // start() on a running timer restarts it, so calling this every frame is harmless.
    if (isVisible() && viewLayer && viewLayer->isAnimating(clock()))
        frames.start(frameInterval, Qt::PreciseTimer, this);
    else
        frames.stop();
}

void ImageView::paintEvent(QPaintEvent*) {
    if (picture.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QSizeF natural = picture.deviceIndependentSize();
    // Only shrinking: a 200×100 image in a 100×100 view is drawn 100×50 at y 25, while a smaller
    // image keeps its size.
    const QSizeF drawn = natural.width() > width() || natural.height() > height()
                             ? natural.scaled(size(), Qt::KeepAspectRatio)
                             : natural;
    const QRectF target(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2),
                        drawn);
    if (viewLayer) {
        // The layer works with y up; the painter's rows run downwards.
        const double h = height();
        const QTransform flip(1, 0, 0, -1, 0, h);
        // Flipping on both sides applies the y-up layer transform to the widget's y-down
        // coordinates.
        painter.setTransform(flip * viewLayer->presentationTransform(size(), clock()) * flip);
    }
    painter.drawImage(target, picture);
}

void ImageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    updateFrameTimer();
}

void ImageView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    frames.stop();
}

void ImageView::timerEvent(QTimerEvent* event) {
    if (event->timerId() != frames.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    update();
    // Re-checking after each frame lets the last frame of an animation be painted before the timer
    // stops.
    updateFrameTimer();
}
