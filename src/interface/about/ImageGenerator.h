#pragma once

#include "interface/about/Particle.h"

#include <QImage>
#include <QPainterPath>
#include <QSizeF>

#include <functional>
#include <optional>

class QPainter;

// Draws the confetti shapes as white pictures on transparent, for a particle
// system to tint. Shapes are laid out with the origin at the bottom left and
// y growing upwards, and the pictures show them that way up.
class ImageGenerator {
public:
    explicit ImageGenerator(QSizeF shapeSize) : size(shapeSize) {}

    const QSizeF size;

    // The picture at the given pixels per point; nullopt when no picture of
    // that size can be made.
    std::optional<QImage> image(Particle::ConfettiShape shape, qreal devicePixelRatio = 1) const;
    // The shape's outline in the picture's y-up coordinates.
    QPainterPath path(Particle::ConfettiShape shape) const;
};

// Runs draw on the current painter between saving and restoring its state;
// without a painter nothing is drawn. Always answers true.
bool withCurrentCGContext(QPainter* current, const std::function<void(QPainter&)>& draw);
