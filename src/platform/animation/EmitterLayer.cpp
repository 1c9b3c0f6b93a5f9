#include "platform/animation/EmitterLayer.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The longest a particle of the cell can be seen: its longest life, cut
// short where its opacity has faded to nothing for good.
double visibleSpan(const EmitterCell& cell) {
    double span = std::max(0.0, double(cell.lifetime) + std::abs(cell.lifetimeRange));
    if (cell.alphaSpeed < 0) {
        const double brightest =
            std::clamp(double(cell.color.alphaF()) + std::abs(cell.alphaRange), 0.0, 1.0);
        span = std::min(span, brightest / -cell.alphaSpeed);
    }
    return span;
}

float clampUnit(double value) {
    return float(std::clamp(value, 0.0, 1.0));
}

// Opacity steps of a particle's picture: fine enough that a fading particle
// changes smoothly, coarse enough that its picture is made again only a few
// dozen times in its life.
constexpr int opacitySteps = 64;

// The picture multiplied by the colour and the opacity, component by
// component, as a particle system tints its white images. The opacity goes
// into the picture rather than into the painter, so that additive drawing
// adds exactly what is seen.
QImage tinted(const QImage& premultiplied, float red, float green, float blue, int step) {
    QImage out(premultiplied.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(premultiplied.devicePixelRatio());
    const float opacity = float(step) / opacitySteps;
    const int r = int(std::lround(red * opacity * 256)),
              g = int(std::lround(green * opacity * 256)),
              b = int(std::lround(blue * opacity * 256)), a = int(std::lround(opacity * 256));
    for (int y = 0; y < premultiplied.height(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y));
        QRgb* to = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < premultiplied.width(); ++x) {
            const QRgb pixel = from[x];
            to[x] = qRgba((qRed(pixel) * r) >> 8, (qGreen(pixel) * g) >> 8, (qBlue(pixel) * b) >> 8,
                          (qAlpha(pixel) * a) >> 8);
        }
    }
    return out;
}

} // namespace

void EmitterLayer::setEmitterCells(std::vector<std::shared_ptr<EmitterCell>> newCells) {
    cells = std::move(newCells);
    clocks.clear();
    for (const auto& cell : cells)
        clocks.push_back(CellClock{cell->beginTime, 0, 0, QImage(), 0});
}

double EmitterLayer::draw(double value, double range) {
    if (range == 0)
        return value;
    return value + range * std::uniform_real_distribution<double>(-1.0, 1.0)(random);
}

double EmitterLayer::alphaAt(const Particle& particle, double time) const {
    return std::clamp(particle.alpha0 + double(particle.alphaSpeed) * (time - particle.born), 0.0,
                      1.0);
}

bool EmitterLayer::visibleAt(const Particle& particle, double time) const {
    const double age = time - particle.born;
    if (age >= particle.lifetime)
        return false;
    // A particle that has faded out and never brightens again is gone for good.
    return !(particle.alphaSpeed <= 0 && particle.alpha0 + particle.alphaSpeed * age <= 0);
}

void EmitterLayer::giveBirth(const EmitterCell& cell, CellClock& clock, double born) {
    if (clock.premultiplied.isNull() || clock.contentsKey != cell.contents.cacheKey()) {
        clock.premultiplied = cell.contents.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        clock.contentsKey = cell.contents.cacheKey();
    }
    Particle particle;
    particle.born = born;
    particle.lifetime = std::max(0.0, draw(cell.lifetime, cell.lifetimeRange));
    const double speed = draw(cell.velocity, cell.velocityRange);
    const double direction = draw(cell.emissionLongitude, cell.emissionRange / 2);
    particle.x0 = emitterPosition.x();
    particle.y0 = emitterPosition.y();
    if (emitterShape == Shape::line)
        particle.x0 = draw(particle.x0, emitterSize.width() / 2);
    particle.vx = speed * std::cos(direction);
    particle.vy = speed * std::sin(direction);
    particle.ax = cell.xAcceleration;
    particle.ay = cell.yAcceleration;
    particle.spin = draw(cell.spin, cell.spinRange);
    particle.scale = draw(cell.scale, cell.scaleRange);
    particle.red = clampUnit(draw(cell.color.redF(), cell.redRange));
    particle.green = clampUnit(draw(cell.color.greenF(), cell.greenRange));
    particle.blue = clampUnit(draw(cell.color.blueF(), cell.blueRange));
    particle.alpha0 = clampUnit(draw(cell.color.alphaF(), cell.alphaRange));
    particle.alphaSpeed = cell.alphaSpeed;
    if (!visibleAt(particle, now))
        return;
    // The picture at the size it is drawn, made once: tinting it again as the
    // particle fades then costs a few dozen pixels, not the whole picture.
    particle.size = cell.contents.deviceIndependentSize() * std::abs(particle.scale);
    if (!clock.premultiplied.isNull() && !particle.size.isEmpty()) {
        const qreal ratio = clock.premultiplied.devicePixelRatio();
        const QSize pixels(std::max(1, int(std::ceil(particle.size.width() * ratio))),
                           std::max(1, int(std::ceil(particle.size.height() * ratio))));
        particle.picture = pixels == clock.premultiplied.size()
                               ? clock.premultiplied
                               : clock.premultiplied.scaled(pixels, Qt::IgnoreAspectRatio,
                                                            Qt::SmoothTransformation);
    }
    live.push_back(std::move(particle));
}

void EmitterLayer::advance(double mediaTime) {
    if (started && mediaTime < now)
        return;
    started = true;
    now = mediaTime;
    std::erase_if(live, [&](const Particle& particle) { return !visibleAt(particle, now); });
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const EmitterCell& cell = *cells[i];
        CellClock& clock = clocks[i];
        const double rate = double(cell.birthRate) * birthRate;
        if (!(rate > 0) || !std::isfinite(rate)) {
            // Paused: births resume from the moment the rate is set again.
            clock.anchor = std::max(clock.rate > 0 ? clock.nextBirth() : clock.anchor, now);
            clock.births = 0;
            clock.rate = 0;
            continue;
        }
        if (rate != clock.rate) {
            if (clock.rate > 0)
                clock.anchor = clock.nextBirth();
            clock.births = 0;
            clock.rate = rate;
        }
        // Births too old to be seen now are skipped without being made.
        const double oldestVisible = now - visibleSpan(cell);
        if (clock.nextBirth() < oldestVisible)
            clock.births += std::int64_t(std::ceil((oldestVisible - clock.nextBirth()) * rate));
        for (; clock.nextBirth() <= now; ++clock.births)
            giveBirth(cell, clock, clock.nextBirth());
    }
}

std::vector<EmitterLayer::ParticleState> EmitterLayer::particles() const {
    std::vector<ParticleState> states;
    states.reserve(live.size());
    for (const Particle& p : live) {
        const double age = now - p.born;
        states.push_back(ParticleState{p.x0 + p.vx * age + p.ax * age * age / 2,
                                       p.y0 + p.vy * age + p.ay * age * age / 2, p.spin * age,
                                       p.scale, p.red, p.green, p.blue, float(alphaAt(p, now)), age,
                                       p.lifetime});
    }
    return states;
}

QPointF EmitterLayer::placeOnScreen(const Particle& p, double viewHeight) const {
    const double age = now - p.born;
    return QPointF(p.x0 + p.vx * age + p.ax * age * age / 2,
                   viewHeight - (p.y0 + p.vy * age + p.ay * age * age / 2));
}

QRectF EmitterLayer::bounds(double viewHeight) const {
    QRectF covered;
    for (const Particle& p : live) {
        if (p.picture.isNull() || alphaAt(p, now) <= 0)
            continue;
        const double reach = std::hypot(p.size.width(), p.size.height()) / 2;
        const QPointF centre = placeOnScreen(p, viewHeight);
        covered |= QRectF(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
    }
    return covered;
}

void EmitterLayer::render(QPainter& painter, double viewHeight, QRectF area) const {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (renderMode == RenderMode::additive)
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
    const QTransform base = painter.transform();
    for (const Particle& p : live) {
        if (p.picture.isNull())
            continue;
        const double age = now - p.born;
        const QPointF centre = placeOnScreen(p, viewHeight);
        const double x = centre.x(), y = centre.y();
        const double reach = std::hypot(p.size.width(), p.size.height()) / 2;
        if (x + reach < area.left() || x - reach > area.right() || y + reach < area.top() ||
            y - reach > area.bottom())
            continue;
        // Tinted when drawn, so particles out of sight cost no pixels.
        const int step = int(std::lround(alphaAt(p, now) * opacitySteps));
        if (step <= 0)
            continue;
        if (step != p.spriteStep) {
            p.sprite = tinted(p.picture, p.red, p.green, p.blue, step);
            p.spriteStep = step;
        }
        QTransform place = base;
        // Turning towards +y in the view is clockwise on the y-down painter; a
        // negative scale mirrors the picture.
        place.translate(x, y).rotateRadians(-p.spin * age);
        if (p.scale < 0)
            place.scale(-1, -1);
        painter.setTransform(place);
        painter.drawImage(QRectF(QPointF(-p.size.width() / 2, -p.size.height() / 2), p.size),
                          p.sprite);
    }
    painter.restore();
}
