#pragma once

#include <cstddef>
#include <memory>

// Room on the main thread's heap, made ready for a burst of allocations that
// thread is about to make (a text document of a few hundred thousand blocks,
// say). Left alone, each fresh page of such a burst is faulted in on its own
// as it is first written, which costs more than the work itself; here the
// heap's free top is grown at once, offered large pages, and made present by
// work on the global pool, lowest addresses first, while the main thread goes
// on (no thread is started for it: that would wait for the address space
// while the threads of the burst's producers fault in their own pages). The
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
    // Helps make the room present, and waits until it is.
    void waitUntilPresent();

    // Larger reserves are not made.
    static constexpr std::size_t maximumBytes = std::size_t{1} << 30;

private:
    struct Filling;

    bool padded = false;
    std::size_t length = 0;
    std::shared_ptr<Filling> filling;
};
