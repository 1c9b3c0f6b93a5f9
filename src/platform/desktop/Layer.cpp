#include "platform/desktop/Layer.h"

#include <QPainter>

#include <cmath>

void Layer::advance(double mediaTime) {
    for (const auto& layer : layers)
        layer->advance(mediaTime);
}

void Layer::render(QPainter& painter, QSizeF viewSize, QRectF area, qreal devicePixelRatio) {
    if (layers.empty() || opacity <= 0 || area.isEmpty())
        return;
    const QSize pixels(int(std::ceil(area.width() * devicePixelRatio)),
                       int(std::ceil(area.height() * devicePixelRatio)));
    if (scratch.size() != pixels || scratch.devicePixelRatio() != devicePixelRatio) {
        scratch = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        scratch.setDevicePixelRatio(devicePixelRatio);
    }
    scratch.fill(Qt::transparent);
    {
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
