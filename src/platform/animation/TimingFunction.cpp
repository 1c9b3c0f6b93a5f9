#include "platform/animation/TimingFunction.h"

#include <algorithm>
#include <cmath>

namespace {

// One coordinate of the curve at parameter s, with end points 0 and 1.
double bezier(double s, double p1, double p2) {
    const double r = 1 - s;
    return 3 * r * r * s * p1 + 3 * r * s * s * p2 + s * s * s;
}

double slope(double s, double p1, double p2) {
    const double r = 1 - s;
    return 3 * r * r * p1 + 6 * r * s * (p2 - p1) + 3 * s * s * (1 - p2);
}

} // namespace

double TimingFunction::valueAt(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    if (t == 0 || t == 1)
        return t;
    // x grows monotonically with s for control points inside 0…1: Newton's
    // steps from s = t, with bisection where the slope is too flat.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(s, c1x, c2x) - t;
        if (std::abs(error) < 1e-9)
            return bezier(s, c1y, c2y);
        const double d = slope(s, c1x, c2x);
        if (std::abs(d) < 1e-6)
            break;
        s -= error / d;
    }
    double low = 0, high = 1;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bezier(s, c1x, c2x);
        if (std::abs(x - t) < 1e-9)
            break;
        (x < t ? low : high) = s;
        s = (low + high) / 2;
    }
    return bezier(s, c1y, c2y);
}
