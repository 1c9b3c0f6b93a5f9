#include "platform/runtime/HeapReserve.h"

#include "platform/runtime/LargePages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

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
    // Nothing is written: making a page present keeps what it holds, so the
    // room can be filled while the allocator hands it out.
    const std::uintptr_t first = (from + largePage - 1) / largePage * largePage;
    const std::uintptr_t last = (from + bytes) / largePage * largePage;
    if (last <= first)
        return;
    start = reinterpret_cast<char*>(first);
    length = last - first;
    madvise(start, length, MADV_HUGEPAGE);
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    const unsigned count = std::min(cores - 1, maximumHelpers);
    for (unsigned i = 0; i < count; ++i)
        helpers.emplace_back([this, i, count] { populate(i, count); });
#else
    (void)bytes;
#endif
}

HeapReserve::~HeapReserve() {
    stopping = true;
    for (auto& helper : helpers)
        helper.join();
#ifdef __GLIBC__
    if (padded)
        mallopt(M_TOP_PAD, defaultTopPad);
#endif
}

void HeapReserve::waitUntilPresent() {
    for (auto& helper : helpers)
        helper.join();
    helpers.clear();
}

void HeapReserve::populate(std::size_t first, std::size_t step) {
#ifdef MADV_POPULATE_WRITE
    // Large page by large page, in the order the heap hands them out: the
    // pages the main thread takes first are made present first.
    const std::size_t pages = length / largePage;
    for (std::size_t page = first; page < pages && !stopping; page += step)
        madvise(start + page * largePage, largePage, MADV_POPULATE_WRITE);
#else
    (void)first;
    (void)step;
#endif
}
