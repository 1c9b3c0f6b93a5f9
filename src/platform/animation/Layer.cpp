/*
 * Holds a layer's keyed animations and composes its emitter sublayers into one picture. Animations
 * are stored as shared copies, so the caller's object can change later without touching them.
 * presentationValue takes the newest animation of a key path that has an effect, and
 * presentationTransform builds the placement from those values. Frames need advance before bounds
 * and render. render narrows the area to what the sublayers cover, paints them into a reused
 * premultiplied scratch image, then draws that image once at the layer's opacity.
 */
#include "platform/animation/Layer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

void Layer::addAnimation(const KeyframeAnimation& animation, std::optional<std::string> key,
                         double mediaTime) {
    auto copy = std::make_shared<KeyframeAnimation>(animation);
    // A begin time of 0 is read as unset, so the animation starts at the media time it is added.
    // An explicit begin time of 0 cannot be kept.
    if (copy->beginTime == 0)
        copy->beginTime = mediaTime;
    // An animation without a key never replaces another. A keyed one removes every earlier
    // animation with the same key and is then appended last.
    if (key)
        std::erase_if(animations, [&](const KeyedAnimation& added) { return added.key == key; });
    animations.push_back({std::move(key), std::move(copy)});
}

std::shared_ptr<const KeyframeAnimation> Layer::animationForKey(const std::string& key) const {
    for (const auto& added : animations)
        if (added.key == key)
            return added.animation;
    return nullptr;
}

bool Layer::isAnimating(double mediaTime) const {
    return std::any_of(animations.begin(), animations.end(), [&](const KeyedAnimation& added) {
        return added.animation->isRunning(mediaTime);
    });
}

double Layer::presentationValue(const std::string& keyPath, double mediaTime) const {
    // The search runs from the newest, so a later animation of the same key path wins while it has
    // an effect. One that has ended without filling falls through to an older one.
    for (auto added = animations.rbegin(); added != animations.rend(); ++added)
        if (added->animation->keyPath == keyPath)
            if (auto value = added->animation->valueAt(mediaTime))
                return *value;
    return 0;
}

QTransform Layer::presentationTransform(QSizeF boundsSize, double mediaTime) const {
    QTransform placed;
    placed.translate(position.x(), position.y());
    placed.translate(presentationValue("transform.translation.x", mediaTime),
                     presentationValue("transform.translation.y", mediaTime));
    placed.rotateRadians(presentationValue("transform.rotation", mediaTime));
    // QTransform multiplies row vectors, so in A * B the transform A acts first. Here the layer's
    // transform acts before the rotation and the translations, and the anchor offset below acts
    // before everything.
    placed = affineTransform * placed;
    return QTransform::fromTranslate(-anchorPoint.x() * boundsSize.width(),
                                     -anchorPoint.y() * boundsSize.height()) *
           placed;
}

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
    // A 7-point-wide area at ratio 1.5 needs 10.5 pixels; ceil makes it 11, so the part-pixel at
    // the edge is not lost.
    const QSize pixels(int(std::ceil(area.width() * devicePixelRatio)),
                       int(std::ceil(area.height() * devicePixelRatio)));
    // A new image is allocated only when the pixel size or the ratio changes. Otherwise the same
    // image is cleared and reused.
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
    // The layer's opacity multiplies the painter's own opacity. It applies to the composed sum,
    // after the particles have added up.
    painter.setOpacity(painter.opacity() * opacity);
    painter.drawImage(area.topLeft(), scratch);
    painter.restore();
}
