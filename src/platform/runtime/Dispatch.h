#pragma once

#include <chrono>
#include <functional>

// The main queue (the application's event loop) and the global pool of
// worker threads.
class Dispatch {
public:
    // Runs work on the main thread, after what is already queued there, in
    // the order of the calls.
    static void main(std::function<void()> work);
    // Runs work on the main thread once the delay has passed.
    static void after(std::chrono::milliseconds delay, std::function<void()> work);
    // Runs work on a thread of the global user-initiated pool.
    static void global(std::function<void()> work);
    static bool isMainThread();
};
