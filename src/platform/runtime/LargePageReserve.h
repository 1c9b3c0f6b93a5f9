#pragma once

#include <cstddef>
#include <memory>

// Memory for large blocks, made present ahead of need on a thread of the
// global pool while the work that will need it does something else (a file
// is parsed before the batch of its marks is made, and writing fresh memory
// is much of what making that batch costs). Large-page blocks allocated while
// a reserve holds ready memory are cut from it; what no block took goes back
// to the system when the reserve goes.
class LargePageReserve {
public:
    explicit LargePageReserve(std::size_t bytes);
    ~LargePageReserve();
    LargePageReserve(const LargePageReserve&) = delete;
    LargePageReserve& operator=(const LargePageReserve&) = delete;

    // Whether every stretch of it was made present (or the system gave none).
    bool filled() const;
    // Whether the block lies in the memory the reserve mapped.
    bool holds(const void* block) const;

    // A stretch of length bytes, a whole number of large pages, cut from the
    // ready memory of any reserve; null when none has enough.
    static void* take(std::size_t length);

private:
    struct State;
    std::shared_ptr<State> state;
};
