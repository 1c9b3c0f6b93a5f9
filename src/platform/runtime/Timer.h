#pragma once

#include <chrono>
#include <functional>
#include <memory>

// A timer on the creating thread's event loop; it first fires one interval
// after it is made.
class Timer {
public:
    static std::shared_ptr<Timer> scheduled(std::chrono::milliseconds interval, bool repeats,
                                            std::function<void()> tick);
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    // Runs the tick now, as when the interval has passed; a repeating timer
    // keeps its schedule, a single one is done. Nothing for an invalid timer.
    void fire();
    void invalidate();
    bool isValid() const;
    std::chrono::milliseconds interval() const;

private:
    Timer();
    struct Impl;
    std::unique_ptr<Impl> impl;
};
