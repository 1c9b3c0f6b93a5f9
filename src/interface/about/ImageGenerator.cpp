/*
 * Turns each confetti shape into a white-on-transparent picture for an emitter to tint. path()
 * lays the outline out in y-up coordinates within the shape size, and image() sizes a
 * premultiplied picture for the pixel ratio, flips the painter so y grows upwards and fills the
 * outline.
 */
#include "interface/about/ImageGenerator.h"

#include <QPainter>

#include <cmath>

QPainterPath ImageGenerator::path(Particle::ConfettiShape shape) const {
    const double w = size.width(), h = size.height();
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    switch (shape) {
    case Particle::ConfettiShape::rectangle:
        // Only the lower half: for 20×20 a 20×10 strip, which shows at the bottom of the picture.
        outline.addRect(0, 0, w, h / 2);
        break;
    case Particle::ConfettiShape::circle:
        outline.addEllipse(0, 0, w, h);
        break;
    case Particle::ConfettiShape::triangle:
        outline.moveTo(w / 2, 0);
        outline.lineTo(w, h);
        outline.lineTo(0, h);
        outline.closeSubpath();
        break;
    case Particle::ConfettiShape::curvedQuadrilateral:
        // For 20×20: from (0,0) to (6,0), a curve pulled towards (15,5) up to (20,20), back to
        // (14,20), then a curve sagging towards (10,12) home to the origin.
        outline.moveTo(0, 0);
        outline.lineTo(0.3 * w, 0);
        outline.cubicTo(w - 5, 5, w - 5, 5, w, h);
        outline.lineTo(0.7 * w, h);
        outline.cubicTo(w / 2, h - 8, w / 2, h - 8, 0, 0);
        outline.closeSubpath();
        break;
    }
    return outline;
}

std::optional<QImage> ImageGenerator::image(Particle::ConfettiShape shape,
                                            qreal devicePixelRatio) const {
    // Pixels are rounded up, so 20 points at ratio 1.25 give 25 pixels and a fractional size is
    // never cut short.
    const QSize pixels(int(std::ceil(size.width() * devicePixelRatio)),
                       int(std::ceil(size.height() * devicePixelRatio)));
    // The negated comparison also turns away a NaN ratio.
    if (pixels.isEmpty() || !(devicePixelRatio > 0))
        return std::nullopt;
    QImage picture(pixels, QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return std::nullopt;
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    const QPainterPath outline = path(shape);
    // The painter made on a valid picture is active, so the draw always runs.
    withCurrentCGContext(&painter, [&](QPainter& context) {
        // The outline is y-up; the picture's rows run downwards.
        context.translate(0, size.height());
        context.scale(1, -1);
        context.setRenderHint(QPainter::Antialiasing);
        context.fillPath(outline, Qt::white);
    });
    return picture;
}

bool withCurrentCGContext(QPainter* current, const std::function<void(QPainter&)>& draw) {
    // An absent or inactive painter is skipped without drawing, yet the answer stays true.
    if (!current || !current->isActive())
        return true;
    current->save();
    draw(*current);
    current->restore();
    return true;
}
