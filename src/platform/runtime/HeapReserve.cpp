#include "platform/runtime/HeapReserve.h"

#include "platform/runtime/Dispatch.h"
#include "platform/runtime/LargePages.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sys/mman.h>
#include <thread>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

constexpr std::size_t largePage = LargePageMemory::largePage;
// The allocator's own bounds, as documented, put back when the reserve goes.
constexpr int defaultTopPad = 128 * 1024;
constexpr int defaultMmapMax = 65536;
constexpr unsigned maximumHelpers = 4;

} // namespace

// The room being made present, shared with the pool's work, which may start
// after the reserve is gone and then does nothing.
struct HeapReserve::Filling {
    char* start = nullptr;
    std::size_t pages = 0;
    std::atomic<std::size_t> nextPage{0};
    std::mutex mutex;
    std::condition_variable idle;
    std::atomic<bool> stopping{false}; // set under the mutex
    unsigned busy = 0;

    // Large page by large page, in the order the heap hands them out: the
    // pages the main thread takes first are made present first. Nothing is
    // written: making a page present keeps what it holds, so the room can be
    // filled while the allocator hands it out.
    void populate() {
        while (!stopping) {
            const std::size_t page = nextPage.fetch_add(1);
            if (page >= pages)
                return;
#ifdef MADV_POPULATE_WRITE
            madvise(start + page * largePage, largePage, MADV_POPULATE_WRITE);
#endif
        }
    }
    // One helper's share: none once the reserve has gone.
    void help() {
        {
            std::lock_guard lock(mutex);
            if (stopping)
                return;
            ++busy;
        }
        populate();
        {
            std::lock_guard lock(mutex);
            --busy;
        }
        idle.notify_all();
    }
    void waitUntilIdle() {
        std::unique_lock lock(mutex);
        idle.wait(lock, [this] { return busy == 0; });
    }
};

HeapReserve::HeapReserve(std::size_t bytes) {
#ifdef __GLIBC__
    bytes = std::min(bytes, maximumBytes);
    if (bytes < 2 * largePage)
        return;
    // The heap keeps this much free at its top whenever it grows or trims.
    padded = mallopt(M_TOP_PAD, static_cast<int>(bytes)) == 1;
    if (!padded)
        return;
    // A block of that size from the heap itself rather than from pages of
    // its own: the heap grows by it, and freeing it leaves its room free at
    // the top, where the allocations that follow are served from. (Setting
    // this bound also keeps the allocator from moving its own bounds, as
    // returnPromptly() has done in the program already.)
    mallopt(M_MMAP_MAX, 0);
    void* block = std::malloc(bytes);
    mallopt(M_MMAP_MAX, defaultMmapMax);
    if (!block)
        return;
    const auto from = reinterpret_cast<std::uintptr_t>(block);
    std::free(block);
    const std::uintptr_t first = (from + largePage - 1) / largePage * largePage;
    const std::uintptr_t last = (from + bytes) / largePage * largePage;
    if (last <= first)
        return;
    length = last - first;
    filling = std::make_shared<Filling>();
    filling->start = reinterpret_cast<char*>(first);
    filling->pages = length / largePage;
    madvise(filling->start, length, MADV_HUGEPAGE);
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const unsigned count = std::min(cores - 1, maximumHelpers);
    for (unsigned i = 0; i < count; ++i)
        Dispatch::global([room = filling] { room->help(); });
#else
    (void)bytes;
#endif
}

HeapReserve::~HeapReserve() {
    if (filling) {
        // Work that has not started does nothing; what has finishes the
        // large page it is on.
        {
            std::lock_guard lock(filling->mutex);
            filling->stopping = true;
        }
        filling->waitUntilIdle();
    }
#ifdef __GLIBC__
    if (padded)
        mallopt(M_TOP_PAD, defaultTopPad);
#endif
}

void HeapReserve::waitUntilPresent() {
    if (!filling)
        return;
    // Not waiting for the pool to find a thread for its share.
    filling->help();
    filling->waitUntilIdle();
}
