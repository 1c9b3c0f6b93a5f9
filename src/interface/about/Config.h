#pragma once

#include "interface/about/Particle.h"
#include "platform/animation/EmitterCell.h"

#include <QColor>

#include <functional>
#include <memory>
#include <vector>

// The settings of a particle stream: what it shows, in which colours, how far
// each particle's colour may stray, and a hook that may adjust the emitter
// cells once they are made (they are shared with the running stream).
struct Config {
    Particle particle = Particle::confetti(allConfettiShapes());
    std::vector<QColor> colors = {QColor::fromRgbF(1, 0, 0),     QColor::fromRgbF(0, 1, 0),
                                  QColor::fromRgbF(0, 0, 1),     QColor::fromRgbF(1, 1, 0),
                                  QColor::fromRgbF(0.5, 0, 0.5), QColor::fromRgbF(1, 0.5, 0),
                                  QColor::fromRgbF(0, 1, 1)};
    float colorRange = 0.8f;
    std::function<void(const std::vector<std::shared_ptr<EmitterCell>>&)> customize;
};

inline Config makeDefaultConfig() {
    return Config{};
}
