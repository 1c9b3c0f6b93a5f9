#pragma once

#include <QElapsedTimer>
#include <QTimer>

// Measures how long the main loop goes without turning: a precise 1 ms timer
// on the main thread notes the longest gap between two of its ticks while it
// is measuring (what a user would feel as a frozen window), and the most CPU
// time the main thread used within one gap (the part of a stall that is the
// thread's own work, not waiting for others and not other processes' load).
class StallMeter {
public:
    struct Stall {
        double wallMs = 0;
        double busyMs = 0;
    };

    StallMeter();
    void start();
    // The longest gaps since start(), including the time since the last tick.
    Stall stop();

private:
    void tick();

    QTimer heartbeat;
    QElapsedTimer sinceTick;
    double cpuAtTick = 0;
    bool measuring = false;
    Stall longest;
};
