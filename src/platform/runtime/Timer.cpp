/*
 * Wraps a coarse QTimer behind Timer. scheduled stores a timeout closure that stops a single-shot
 * timer before calling tick, then connects the QTimer's timeout signal to that closure. fire calls
 * the same closure directly.
 */
#include "platform/runtime/Timer.h"

#include <QTimer>

struct Timer::Impl {
    QTimer timer;
    std::chrono::milliseconds interval{0};
    std::function<void()> onTimeout;
};

Timer::Timer() : impl(std::make_unique<Impl>()) {}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::scheduled(std::chrono::milliseconds interval, bool repeats,
                                        std::function<void()> tick) {
    std::shared_ptr<Timer> timer(new Timer());
    timer->impl->interval = interval;
    timer->impl->timer.setSingleShot(!repeats);
    timer->impl->timer.setTimerType(Qt::CoarseTimer);
    Timer* raw = timer.get();
    // The closure is held by the timer's own Impl, so it captures the raw pointer; capturing the
    // shared pointer would keep the timer alive forever.
    timer->impl->onTimeout = [raw, repeats, tick] {
        if (!repeats)
            raw->impl->timer.stop();
        tick();
    };
    QObject::connect(&timer->impl->timer, &QTimer::timeout, [raw] { raw->impl->onTimeout(); });
    timer->impl->timer.start(interval);
    return timer;
}

void Timer::fire() {
    if (isValid())
        impl->onTimeout();
}

void Timer::invalidate() {
    impl->timer.stop();
}

// Validity is the QTimer's activity, so invalidate() and the stop in the closure both make fire()
// do nothing afterwards.
bool Timer::isValid() const {
    return impl->timer.isActive();
}

std::chrono::milliseconds Timer::interval() const {
    return impl->interval;
}
