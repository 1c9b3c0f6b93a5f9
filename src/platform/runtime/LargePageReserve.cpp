/*
 * Maps a reserve on large-page boundaries and, on one pool thread, makes it present eight large
 * pages at a time, publishing each finished stretch in a process-wide list that take() cuts blocks
 * from, first fit. The reserve and its filling work share the State; dropped, filled and the list
 * are read and changed under one mutex. When the reserve ends it marks the state dropped and
 * unmaps its stretches still in the list, while the filling work unmaps the part it has not yet
 * published. Blocks already taken stay mapped and are released by whoever took them.
 */
#include "platform/runtime/LargePageReserve.h"

#include "platform/runtime/Dispatch.h"
#include "platform/runtime/LargePages.h"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <vector>

namespace {

constexpr std::size_t largePage = LargePageMemory::largePage;
// Made present a stretch at a time, each ready for blocks as soon as it is.
constexpr std::size_t stretch = 8 * largePage;

} // namespace

struct LargePageReserve::State {
    std::uintptr_t start = 0;
    std::size_t length = 0;
    // Set by the reserve's end: the filling stops and unmaps what it holds.
    bool dropped = false;
    bool filled = false;
};

namespace {

struct Ready {
    std::uintptr_t start;
    std::size_t length;
    const void* owner;
};

// The stretches made present and not taken, of every reserve.
std::mutex lock;
std::vector<Ready> ready;

void unmap(std::uintptr_t start, std::size_t length) {
    if (length > 0)
        munmap(reinterpret_cast<void*>(start), length);
}

} // namespace

LargePageReserve::LargePageReserve(std::size_t bytes) : state(std::make_shared<State>()) {
    const std::size_t length = LargePageMemory::largePagesFor(bytes);
    if (length == 0)
        return;
    // On large-page boundaries, so that every stretch cut from it starts on one.
    void* mapped = LargePageMemory::mapAligned(length);
    // With nothing mapped there is nothing to wait for, so filled() answers true at once.
    if (!mapped) {
        state->filled = true;
        return;
    }
    state->start = reinterpret_cast<std::uintptr_t>(mapped);
    state->length = length;
    Dispatch::global([state = state] {
        for (std::size_t at = 0; at < state->length; at += stretch) {
            // Example: a 20 MiB reserve (ten 2 MiB pages) is made present as a 16 MiB stretch,
            // then a 4 MiB one.
            const std::size_t size = std::min(stretch, state->length - at);
            {
                std::lock_guard guard(lock);
                // Checked before populating, so a dropped reserve is not faulted in any further;
                // checked again after, since the reserve may end while a stretch is being
                // populated.
                if (state->dropped) {
                    unmap(state->start + at, state->length - at);
                    return;
                }
            }
            LargePageMemory::populate(reinterpret_cast<void*>(state->start + at), size);
            std::lock_guard guard(lock);
            if (state->dropped) {
                unmap(state->start + at, state->length - at);
                return;
            }
            ready.push_back({state->start + at, size, state.get()});
        }
        std::lock_guard guard(lock);
        state->filled = true;
    });
}

LargePageReserve::~LargePageReserve() {
    std::vector<Ready> left;
    {
        std::lock_guard guard(lock);
        state->dropped = true;
        // Pieces that take() has partly cut have shrunk in place, so only memory no block took is
        // unmapped.
        std::erase_if(ready, [&](const Ready& piece) {
            if (piece.owner != state.get())
                return false;
            left.push_back(piece);
            return true;
        });
    }
    for (const Ready& piece : left)
        unmap(piece.start, piece.length);
}

bool LargePageReserve::filled() const {
    std::lock_guard guard(lock);
    return state->filled;
}

bool LargePageReserve::holds(const void* block) const {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    // Start and length stay zero when nothing was mapped, so then no block is held.
    return at >= state->start && at < state->start + state->length;
}

void* LargePageReserve::take(std::size_t length) {
    std::lock_guard guard(lock);
    for (auto it = ready.begin(); it != ready.end(); ++it) {
        if (it->length < length)
            continue;
        void* block = reinterpret_cast<void*>(it->start);
        it->start += length;
        // Cut from the front: taking 4 MiB from a 16 MiB piece at address s returns s and leaves
        // 12 MiB from s + 4 MiB.
        it->length -= length;
        if (it->length == 0)
            ready.erase(it);
        return block;
    }
    return nullptr;
}
