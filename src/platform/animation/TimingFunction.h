#pragma once

// How an animation's progress is paced: a cubic Bézier curve from (0, 0) to
// (1, 1) whose x is the elapsed fraction of the time and y the fraction of
// the change, with two control points in between.
class TimingFunction {
public:
    TimingFunction(double x1, double y1, double x2, double y2)
        : c1x(x1), c1y(y1), c2x(x2), c2y(y2) {}

    // The named curves: (0.25, 0.1, 0.25, 1), (0, 0, 1, 1), (0.42, 0, 1, 1),
    // (0, 0, 0.58, 1) and (0.42, 0, 0.58, 1).
    static TimingFunction defaultCurve() { return {0.25, 0.1, 0.25, 1}; }
    static TimingFunction linear() { return {0, 0, 1, 1}; }
    static TimingFunction easeIn() { return {0.42, 0, 1, 1}; }
    static TimingFunction easeOut() { return {0, 0, 0.58, 1}; }
    static TimingFunction easeInEaseOut() { return {0.42, 0, 0.58, 1}; }

    // The fraction of the change at the fraction of the time t (0…1).
    double valueAt(double t) const;

private:
    double c1x, c1y, c2x, c2y;
};
