#pragma once

#include "platform/desktop/EmitterLayer.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <memory>
#include <vector>

class QPainter;

// The drawing layer behind a view: emitter sublayers composed together and
// then laid over the view at the layer's opacity, as one picture (the
// particles add up first, the opacity applies to the sum).
class Layer {
public:
    float opacity = 1;

    void addSublayer(std::shared_ptr<EmitterLayer> sublayer) {
        layers.push_back(std::move(sublayer));
    }
    const std::vector<std::shared_ptr<EmitterLayer>>& sublayers() const { return layers; }

    void advance(double mediaTime);
    // What the sublayers cover, in the view's coordinates with y growing
    // downwards: the part of the screen a frame changes.
    QRectF bounds(QSizeF viewSize) const;
    // Draws the sublayers over a view of the given size. Like the layers of
    // the platform, they are not clipped to the view: area is what may be
    // drawn on, in the view's coordinates with y growing downwards (the
    // view's own rectangle, or more of the window around it).
    void render(QPainter& painter, QSizeF viewSize, QRectF area, qreal devicePixelRatio);

private:
    std::vector<std::shared_ptr<EmitterLayer>> layers;
    QImage scratch;
};
