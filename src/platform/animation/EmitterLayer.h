#pragma once

#include "platform/animation/EmitterCell.h"

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

class QPainter;

// A particle emitter drawn with QPainter: its cells give birth to particles
// at their rates from the emitter position, and each particle moves, turns
// and fades from its birth values. Coordinates are those of the view it is
// drawn in, in points, with the origin at the bottom left and y growing
// upwards. The state is a function of the media time, so a frame may come at
// any moment: advance(t) gives birth to what was due up to t and drops what
// can no longer be seen. Main thread only.
class EmitterLayer {
public:
    enum class Shape { point, line };
    enum class RenderMode { unordered, additive };

    QPointF emitterPosition;
    Shape emitterShape = Shape::point;
    // For a line, particles start anywhere along its width, centred on the position.
    QSizeF emitterSize;
    RenderMode renderMode = RenderMode::unordered;
    float birthRate = 1; // multiplies every cell's rate

    void setEmitterCells(std::vector<std::shared_ptr<EmitterCell>> cells);
    const std::vector<std::shared_ptr<EmitterCell>>& emitterCells() const { return cells; }

    // Makes the random draws behind the ranges repeat from this seed.
    void seed(std::uint32_t value) { random.seed(value); }

    // Brings the particles to mediaTime (never backwards). After a long pause
    // only the births that could still be seen at mediaTime are made, so the
    // stream looks as if it had kept flowing at a bounded cost.
    void advance(double mediaTime);

    // Draws the particles as of the last advance on a painter with y growing
    // downwards over a view of the given height. Only particles that reach
    // into area (in the painter's coordinates) are drawn.
    void render(QPainter& painter, double viewHeight, QRectF area) const;

    // The rectangle the visible particles cover, in the coordinates that
    // render() draws in (y growing downwards over a view of that height).
    QRectF bounds(double viewHeight) const;

    struct ParticleState {
        double x, y;
        double angle; // radians turned since birth
        double scale;
        float red, green, blue, alpha;
        double age;
        double lifetime;
    };
    std::vector<ParticleState> particles() const;
    std::size_t particleCount() const { return live.size(); }

private:
    struct Particle {
        double born;
        double lifetime;
        double x0, y0, vx, vy, ax, ay;
        double spin;
        double scale;
        float red, green, blue, alpha0, alphaSpeed;
        QSizeF size;    // drawn size in points
        QImage picture; // the cell's contents at the drawn size, premultiplied
        // The picture tinted with the colour and opacity of spriteStep, made
        // when drawn.
        mutable QImage sprite;
        mutable int spriteStep = -1;
    };
    // Birth n of a cell is due at anchor + n / rate, computed afresh rather
    // than summed, so birth times stay exact; a change of rate moves the anchor.
    struct CellClock {
        double anchor;
        std::int64_t births = 0;
        double rate = 0;
        double nextBirth() const { return anchor + double(births) / rate; }
        QImage premultiplied; // the contents in the format the tint works on
        qint64 contentsKey = 0;
    };

    void giveBirth(const EmitterCell& cell, CellClock& clock, double born);
    bool visibleAt(const Particle& particle, double time) const;
    QPointF placeOnScreen(const Particle& particle, double viewHeight) const;
    double alphaAt(const Particle& particle, double time) const;
    double draw(double value, double range); // value ± range, uniformly

    std::vector<std::shared_ptr<EmitterCell>> cells;
    std::vector<CellClock> clocks;
    std::vector<Particle> live;
    double now = 0;
    bool started = false;
    std::mt19937 random{std::random_device{}()};
};
