/*
 * A count of outstanding work shared by copies and guarded by one mutex: enter raises it, leave
 * lowers it, and notify either parks work until the count next reaches zero or queues it on the
 * main queue at once.
 */
#include "platform/runtime/DispatchGroup.h"

#include "platform/runtime/Dispatch.h"

#include <cassert>
#include <mutex>
#include <vector>

struct DispatchGroup::State {
    std::mutex mutex;
    long count = 0;
    std::vector<std::function<void()>> waiting;
};

DispatchGroup::DispatchGroup() : state(std::make_shared<State>()) {}

void DispatchGroup::enter() {
    std::lock_guard lock(state->mutex);
    ++state->count;
}

void DispatchGroup::leave() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(state->mutex);
        assert(state->count > 0 && "unbalanced leave");
        // With assertions compiled out, a leave at zero changes nothing rather than taking the
        // count below zero.
        if (state->count == 0)
            return;
        // Only the leave that brings the count to zero takes the parked work, so each notification
        // is queued once.
        if (--state->count == 0)
            ready.swap(state->waiting);
    }
    // Queued outside the lock, in the order notify parked them.
    for (auto& work : ready)
        Dispatch::main(std::move(work));
}

void DispatchGroup::notify(std::function<void()> work) {
    {
        std::lock_guard lock(state->mutex);
        if (state->count > 0) {
            state->waiting.push_back(std::move(work));
            return;
        }
    }
    Dispatch::main(std::move(work));
}
