/*
 * Wraps one content widget in a translucent frameless window whose layout margins leave room for a
 * shadow, then paints that shadow from a cached image. paintEvent asks shadow() for the image,
 * which is rebuilt only when the window's pixel size or pixel ratio has changed.
 */
#include "interface/controls/ShadowFrame.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

ShadowFrame::ShadowFrame(QWidget* content, Qt::WindowFlags flags)
    : QWidget(nullptr, flags | Qt::FramelessWindowHint), contentWidget(content) {
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    // The content sits drop pixels above centre: with margin 18 and drop 4, the layout leaves 14
    // pixels above it and 22 below.
    layout->setContentsMargins(margin, margin - drop, margin, margin + drop);
    layout->setSpacing(0);
    content->setParent(this, Qt::Widget);
    layout->addWidget(content);
    resize(content->width() + 2 * margin, content->height() + 2 * margin);
}

const QImage& ShadowFrame::shadow() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    if (shadowImage.size() == pixels && shadowImage.devicePixelRatio() == ratio)
        return shadowImage;
    shadowImage = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    shadowImage.setDevicePixelRatio(ratio);
    // Darkest at the content's edge, fading to nothing at the margin's:
    // a smooth falloff of the distance to the content's rectangle.
    const QRectF inner = QRectF(contentWidget->geometry());
    const qreal reach = margin * ratio;
    const qreal left = inner.left() * ratio, right = inner.right() * ratio;
    const qreal top = (inner.top() + drop) * ratio, bottom = (inner.bottom() + drop) * ratio;
    constexpr qreal darkest = 0.36;
    for (int y = 0; y < pixels.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(shadowImage.scanLine(y));
        const qreal dy = std::max({top - y, y - bottom, qreal(0)});
        for (int x = 0; x < pixels.width(); ++x) {
            const qreal dx = std::max({left - x, x - right, qreal(0)});
            // t is 1 inside the shifted content rectangle and falls to 0 at reach pixels from it;
            // squared and scaled, t = 0.5 gives alpha lround(255 * 0.36 * 0.25) = 23.
            const qreal t = std::clamp(1 - std::hypot(dx, dy) / reach, qreal(0), qreal(1));
            const int alpha = static_cast<int>(std::lround(255 * darkest * t * t));
            line[x] = qRgba(0, 0, 0, alpha);
        }
    }
    return shadowImage;
}

void ShadowFrame::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Source mode writes the image's alpha as it is, replacing the window's pixels instead of
    // blending the shadow over what they held.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setClipRegion(event->region());
    painter.drawImage(QPointF(0, 0), shadow());
}
