/*
 * Composes a view's emitter sublayers into one offscreen image, then lays that image over the view
 * once at the layer's opacity. advance moves every sublayer to a media time. render cuts the area
 * down to the union of the sublayers' bounds, draws each sublayer into a reused scratch image
 * shifted to that area's origin, and draws the result.
 */
#include "platform/desktop/Layer.h"

#include <QPainter>

#include <cmath>

void Layer::advance(double mediaTime) {
    for (const auto& layer : layers)
        layer->advance(mediaTime);
}

QRectF Layer::bounds(QSizeF viewSize) const {
    QRectF covered;
    for (const auto& layer : layers)
        covered |= layer->bounds(viewSize.height());
    return covered;
}

void Layer::render(QPainter& painter, QSizeF viewSize, QRectF area, qreal devicePixelRatio) {
    if (layers.empty() || opacity <= 0)
        return;
    // Only the part the particles cover is composed.
    area = QRectF(area.intersected(bounds(viewSize)).toAlignedRect());
    if (area.isEmpty())
        return;
    // The area is whole units here, but the ratio may not be: a 3-unit width at ratio 1.5 gives
    // 4.5, rounded up to 5 pixels.
    const QSize pixels(int(std::ceil(area.width() * devicePixelRatio)),
                       int(std::ceil(area.height() * devicePixelRatio)));
    // The image is reallocated only when its pixel size or ratio changes, so a steady area reuses
    // it from frame to frame.
    if (scratch.size() != pixels || scratch.devicePixelRatio() != devicePixelRatio) {
        scratch = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        scratch.setDevicePixelRatio(devicePixelRatio);
    }
    scratch.fill(Qt::transparent);
    {
        // The inner painter must end before the image is drawn, so the scope closes it first.
        QPainter inner(&scratch);
        inner.translate(-area.topLeft());
        for (const auto& layer : layers)
            layer->render(inner, viewSize.height(), area);
    }
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(area.topLeft(), scratch);
    painter.restore();
}
