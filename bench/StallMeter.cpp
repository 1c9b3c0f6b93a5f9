/*
 * A precise 1 ms timer calls tick() from construction on, so a tick runs whenever the event loop
 * turns; start() clears the record and resets both baselines, and stop() takes one last tick so
 * the gap still open counts.
 */
#include "StallMeter.h"

#include <algorithm>
#include <ctime>

namespace {

double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

} // namespace

StallMeter::StallMeter() {
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [this] { tick(); });
    heartbeat.start(1);
}

void StallMeter::start() {
    longest = Stall{};
    measuring = true;
    sinceTick.restart();
    cpuAtTick = threadCpuMs();
}

StallMeter::Stall StallMeter::stop() {
    tick();
    measuring = false;
    return longest;
}

void StallMeter::tick() {
    double cpu = threadCpuMs();
    if (measuring) {
        longest.wallMs =
            std::max(longest.wallMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        // The clock is per thread, so busyMs counts only this thread's own CPU time within the
        // gap.
        longest.busyMs = std::max(longest.busyMs, cpu - cpuAtTick);
    }
    sinceTick.restart();
    cpuAtTick = cpu;
}
