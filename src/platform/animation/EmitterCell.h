#pragma once

#include <QColor>
#include <QImage>

// One kind of particle that an emitter layer gives birth to, with the ranges
// that make each particle differ. A value with a range is drawn uniformly
// from value ± range; the emission direction is spread over emissionRange in
// all (± half of it). Angles are radians from the positive x axis towards the
// positive y axis, in a plane whose y axis points up. The emitter reads the
// cell at every frame, so changes to a shared cell reach the running stream.
class EmitterCell {
public:
    float birthRate = 0;  // particles per second
    double beginTime = 0; // media time (MediaClock) at which births start
    float lifetime = 0;   // seconds
    float lifetimeRange = 0;
    double velocity = 0; // points per second along the emission direction
    double velocityRange = 0;
    double emissionLongitude = 0;
    double emissionRange = 0;
    double spin = 0; // radians per second
    double spinRange = 0;
    double scale = 1; // of the contents' size in points
    double scaleRange = 0;
    QColor color = QColor::fromRgbF(1, 1, 1, 1); // multiplies the contents
    float redRange = 0;                          // each component clamped to 0…1
    float greenRange = 0;
    float blueRange = 0;
    float alphaRange = 0;
    float alphaSpeed = 0; // change of opacity per second
    QImage contents;      // the particle's picture; its device pixel ratio gives its size in points
    double xAcceleration = 0; // points per second squared
    double yAcceleration = 0;
};
