#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

// Lets other threads have a text made on the main queue and wait for it.
// Callers that arrive while a run is queued and not yet started share that
// run's result, so a burst of callers costs one run and every result is made
// after its caller asked. The main thread can turn every waiting and later
// caller away (close), for instance before it waits for those threads itself.
class MainQueueCall {
public:
    explicit MainQueueCall(std::function<std::string()> work);
    MainQueueCall(const MainQueueCall&) = delete;
    MainQueueCall& operator=(const MainQueueCall&) = delete;

    // The result of a run of the work on the main queue; on the main thread the
    // work runs at once. nullopt when closed before the result was there, or
    // when the main queue is gone and dropped the run.
    std::optional<std::string> call();

    // Wakes every waiting caller with nullopt and answers later callers so.
    void close();
    void open();

private:
    struct State;
    struct Run;
    struct RunGuard;
    std::shared_ptr<State> state;
};
