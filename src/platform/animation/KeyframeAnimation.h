#pragma once

#include "platform/animation/TimingFunction.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

// An animation of one value of a layer (its key path, as
// "transform.rotation" or "transform.translation.x") through keyframe values
// at evenly spaced key times, linearly between them. The timing function
// paces each cycle as a whole; a cycle lasts duration seconds and runs
// repeatCount times (0 counts as once). Once added to a layer it starts at
// its begin time (media time, MediaClock).
class KeyframeAnimation {
public:
    enum class FillMode { removed, forwards };

    static std::shared_ptr<KeyframeAnimation> animationWithKeyPath(std::string keyPath);

    std::string keyPath;
    std::vector<double> values;
    double duration = 0.25; // seconds of one cycle
    float repeatCount = 0;
    bool removedOnCompletion = true;
    FillMode fillMode = FillMode::removed;
    std::optional<TimingFunction> timingFunction; // linear when none
    double beginTime = 0;

    // The value at a media time; nullopt when the animation has no effect
    // then: before its begin time, without values, or after its end unless
    // it is kept and fills forwards (then its last value holds).
    std::optional<double> valueAt(double mediaTime) const;
    // Whether it still changes at or after the media time.
    bool isRunning(double mediaTime) const;
    // Seconds from the begin time to the end of the last cycle (infinite for
    // a repeat count too large to end).
    double activeDuration() const;
};
