/*
 * Works out an animation's value at a media time from its begin time, cycle duration and repeat
 * count. activeDuration gives the span of all cycles, and isRunning compares a time against its
 * end. valueAt turns the elapsed time into a fraction of the current cycle, paces it with the
 * optional timing function, and interpolates linearly between evenly spaced keyframe values.
 */
#include "platform/animation/KeyframeAnimation.h"

#include <algorithm>
#include <cmath>
#include <limits>

std::shared_ptr<KeyframeAnimation> KeyframeAnimation::animationWithKeyPath(std::string keyPath) {
    auto animation = std::make_shared<KeyframeAnimation>();
    animation->keyPath = std::move(keyPath);
    return animation;
}

double KeyframeAnimation::activeDuration() const {
    // A repeat count of 0 or less runs one cycle. A fractional count is kept as it is: 2.5 cycles
    // of a 2-second duration last 5 seconds.
    const double cycles = repeatCount > 0 ? double(repeatCount) : 1.0;
    const double total = cycles * duration;
    // The largest single-precision count stands for "forever".
    return repeatCount >= std::numeric_limits<float>::max() || !std::isfinite(total)
               ? std::numeric_limits<double>::infinity()
               : total;
}

bool KeyframeAnimation::isRunning(double mediaTime) const {
    return !values.empty() && mediaTime < beginTime + activeDuration();
}

std::optional<double> KeyframeAnimation::valueAt(double mediaTime) const {
    if (values.empty() || mediaTime < beginTime)
        return std::nullopt;
    const double elapsed = mediaTime - beginTime;
    double progress; // of the current cycle, 0…1
    if (elapsed >= activeDuration()) {
        if (removedOnCompletion || fillMode != FillMode::forwards)
            return std::nullopt;
        const double cycles = repeatCount > 0 ? double(repeatCount) : 1.0;
        // After the end, a fractional count stops partway into the last cycle: repeatCount 2.5
        // holds at progress 0.5. A whole count holds at progress 1.
        const double rest = cycles - std::floor(cycles);
        progress = rest > 0 ? rest : 1.0;
    } else {
        // A zero duration counts as a finished cycle. fmod wraps the elapsed time into the current
        // cycle: 2.3 seconds with a 1-second duration gives progress 0.3.
        progress = duration > 0 ? std::fmod(elapsed, duration) / duration : 1.0;
    }
    if (timingFunction)
        progress = timingFunction->valueAt(progress);
    if (values.size() == 1)
        return values.front();
    // With four values, progress 0.5 gives position 1.5, so index 1 and fraction 0.5. At progress
    // 1 the position is 3, and min keeps the index at 2 with fraction 1, which yields exactly the
    // last value.
    const double position = progress * double(values.size() - 1);
    const std::size_t index = std::min(std::size_t(position), values.size() - 2);
    const double fraction = position - double(index);
    return values[index] + (values[index + 1] - values[index]) * fraction;
}
