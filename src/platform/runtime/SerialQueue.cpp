/*
 * Runs queued work on one thread that starts lazily. async appends work under the mutex and starts
 * the thread on first use. run takes one piece at a time and calls it outside the lock. The
 * destructor sets stopping, and run returns only once pending is empty.
 */
#include "platform/runtime/SerialQueue.h"

SerialQueue::~SerialQueue() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    if (thread.joinable())
        thread.join();
}

void SerialQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(mutex);
        pending.push_back(std::move(work));
        if (!thread.joinable())
            thread = std::thread([this] { run(); });
    }
    wake.notify_one();
}

void SerialQueue::run() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !pending.empty(); });
            // The wait can end with pending empty only when stopping is set, so leftover work is
            // still drained before the thread ends.
            if (pending.empty())
                return;
            work = std::move(pending.front());
            pending.pop_front();
        }
        work();
    }
}
