#pragma once

#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

// Room on the main thread's heap, made ready for a burst of allocations that
// thread is about to make (a text document of a few hundred thousand blocks,
// say). Left alone, each fresh page of such a burst is faulted in on its own
// as it is first written, which costs more than the work itself; here the
// heap's free top is grown at once, offered large pages, and made present by
// helper threads, lowest addresses first, while the main thread goes on. The
// room is kept (not trimmed) while the reserve lives; what was not used is
// given back at the next trim after it goes. Where the allocator is not
// glibc's, it does nothing.
class HeapReserve {
public:
    // On the main thread, which also destroys it.
    explicit HeapReserve(std::size_t bytes);
    ~HeapReserve();
    HeapReserve(const HeapReserve&) = delete;
    HeapReserve& operator=(const HeapReserve&) = delete;

    // The bytes made ready for the burst; 0 when none could be made.
    std::size_t size() const { return length; }
    // Waits until the helpers have made the room present.
    void waitUntilPresent();

    // Larger reserves are not made.
    static constexpr std::size_t maximumBytes = std::size_t{1} << 30;

private:
    void populate(std::size_t first, std::size_t step);

    bool padded = false;
    char* start = nullptr;
    std::size_t length = 0;
    std::atomic<bool> stopping{false};
    std::vector<std::thread> helpers;
};
