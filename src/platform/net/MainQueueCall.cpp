/*
 * Runs a text-producing function on the main queue for callers on other threads, blocking them
 * until a result or a close arrives. The object and every queued closure share one State holding
 * the work, lock, condition variable and pending Run. A RunGuard travels with each closure, so a
 * dropped closure still marks its Run done.
 */
#include "platform/net/MainQueueCall.h"

#include "platform/runtime/Dispatch.h"

#include <condition_variable>
#include <mutex>

struct MainQueueCall::Run {
    bool done = false;
    std::optional<std::string> result;
};

// Shared with the queued closures, so a run that is still queued when its
// MainQueueCall goes away touches nothing freed.
struct MainQueueCall::State {
    std::function<std::string()> work;
    std::mutex mutex;
    std::condition_variable changed;
    bool closed = false;
    std::shared_ptr<Run> queued;
};

// Travels with the queued closure. If the main queue destroys the closure
// without running it, the guard's destructor ends the run so nobody waits
// forever.
struct MainQueueCall::RunGuard {
    RunGuard(std::shared_ptr<State> callState, std::shared_ptr<Run> guarded)
        : state(std::move(callState)), run(std::move(guarded)) {}
    RunGuard(const RunGuard&) = delete;
    RunGuard& operator=(const RunGuard&) = delete;

    std::shared_ptr<State> state;
    std::shared_ptr<Run> run;

    ~RunGuard() {
        std::lock_guard lock(state->mutex);
        if (state->queued == run)
            state->queued.reset();
        if (!run->done) {
            run->done = true;
            state->changed.notify_all();
        }
    }
};

MainQueueCall::MainQueueCall(std::function<std::string()> work) : state(std::make_shared<State>()) {
    state->work = std::move(work);
}

std::optional<std::string> MainQueueCall::call() {
    // The main thread runs the work inline, because queueing it and then waiting would block the
    // very thread that has to run it.
    if (Dispatch::isMainThread())
        return state->work();

    std::unique_lock lock(state->mutex);
    if (state->closed)
        return std::nullopt;
    // A caller that finds a run still pending waits on that run instead of queueing another.
    std::shared_ptr<Run> run = state->queued;
    if (!run) {
        run = std::make_shared<Run>();
        state->queued = run;
        // The guard sits behind a shared_ptr because the closure must be copyable; its destructor
        // runs when the last copy goes, after the run or when the queue drops it.
        auto guard = std::make_shared<RunGuard>(state, run);
        Dispatch::main([guard] {
            State& shared = *guard->state;
            {
                // Once started, the run can no longer be joined, so a later caller queues a fresh
                // run whose result is made after it asked.
                std::lock_guard start(shared.mutex);
                if (shared.queued == guard->run)
                    shared.queued.reset();
                if (shared.closed)
                    return;
            }
            std::string result = shared.work();
            std::lock_guard finish(shared.mutex);
            guard->run->result = std::move(result);
            guard->run->done = true;
            shared.changed.notify_all();
        });
    }
    state->changed.wait(lock, [&] { return run->done || state->closed; });
    // A dropped run is marked done but carries no result, so it also yields nullopt.
    if (!run->done)
        return std::nullopt;
    return run->result;
}

void MainQueueCall::close() {
    std::lock_guard lock(state->mutex);
    state->closed = true;
    state->queued.reset();
    state->changed.notify_all();
}

void MainQueueCall::open() {
    std::lock_guard lock(state->mutex);
    state->closed = false;
}
