#pragma once

#include "platform/animation/EmitterLayer.h"
#include "platform/animation/KeyframeAnimation.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QTransform>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;

// The drawing layer behind a view: emitter sublayers composed together and
// then laid over the view at the layer's opacity, as one picture (the
// particles add up first, the opacity applies to the sum). Its geometry
// places the view's picture: the anchor point (in units of the bounds, y
// up) sits at the position (in the view's points, y up, origin bottom
// left), with the layer's transform and its animations applied about it.
class Layer {
public:
    float opacity = 1;
    QPointF anchorPoint{0, 0};
    QPointF position{0, 0};
    QTransform affineTransform;

    // Adds a copy of the animation, starting at mediaTime unless it has a
    // begin time of its own. One with a key replaces the one of that key.
    void addAnimation(const KeyframeAnimation& animation, std::optional<std::string> key,
                      double mediaTime);
    std::shared_ptr<const KeyframeAnimation> animationForKey(const std::string& key) const;
    std::size_t animationCount() const { return animations.size(); }
    // Whether an animation still changes at or after mediaTime.
    bool isAnimating(double mediaTime) const;
    // The value of "transform.rotation" (radians, counter-clockwise with y
    // up), "transform.translation.x" or "….y" (points) as drawn at
    // mediaTime: the last added animation of the key path that has an effect
    // then, else 0.
    double presentationValue(const std::string& keyPath, double mediaTime) const;
    // Takes a point of the layer's bounds (of the given size, y up) to where
    // it is drawn in the view (y up) at mediaTime: about the anchor point,
    // the layer's transform, then the rotation, then the translation.
    QTransform presentationTransform(QSizeF boundsSize, double mediaTime) const;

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
    struct KeyedAnimation {
        std::optional<std::string> key;
        std::shared_ptr<const KeyframeAnimation> animation;
    };
    std::vector<KeyedAnimation> animations;
    std::vector<std::shared_ptr<EmitterLayer>> layers;
    QImage scratch;
};
