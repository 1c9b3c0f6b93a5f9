#pragma once

#include <functional>
#include <memory>

// Counts outstanding work; notifications run on the main queue once every
// enter has been matched by a leave. Copies share one count.
class DispatchGroup {
public:
    DispatchGroup();
    void enter();
    void leave();
    // Queues work on the main queue when the count next reaches zero, or at once
    // when it is zero now.
    void notify(std::function<void()> work);

private:
    struct State;
    std::shared_ptr<State> state;
};
