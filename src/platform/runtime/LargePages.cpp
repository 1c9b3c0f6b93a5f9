/*
 * Serves blocks below a size bound from malloc, and larger ones as whole large pages, taken from a
 * ready reserve first and mapped fresh otherwise. release must get the same size and bound as
 * allocate, since from them it decides whether to free or unmap, and how much. mapAligned maps one
 * large page too many and trims both ends, so the region starts on a boundary; offer and populate
 * round inward to the pages a block wholly covers.
 */
#include "platform/runtime/LargePages.h"

#include "platform/runtime/LargePageReserve.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>

void* LargePageMemory::allocate(std::size_t bytes, std::size_t from) {
    if (bytes < from) {
        // malloc(0) may answer null, so asking for one byte keeps null meaning failure.
        if (void* block = std::malloc(bytes == 0 ? 1 : bytes))
            return block;
        throw std::bad_alloc();
    }
    const std::size_t length = largePagesFor(bytes);
    if (void* block = LargePageReserve::take(length))
        return block;
    if (void* block = mapAligned(length))
        return block;
    throw std::bad_alloc();
}

void* LargePageMemory::mapAligned(std::size_t length) noexcept {
    // Mapped with a large page's worth to spare, then cut to a region that
    // starts and ends on large-page boundaries.
    void* mapped = mmap(nullptr, length + largePage, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + largePage - 1) / largePage * largePage;
    if (aligned > start)
        munmap(mapped, aligned - start);
    // Example: a mapping 0.5 MiB past a boundary loses 1.5 MiB before it and 0.5 MiB after,
    // leaving exactly length; an aligned mapping loses the whole spare large page after it.
    if (const std::size_t after = largePage - (aligned - start))
        munmap(reinterpret_cast<void*>(aligned + length), after);
    void* block = reinterpret_cast<void*>(aligned);
    madvise(block, length, MADV_HUGEPAGE);
    return block;
}

void LargePageMemory::release(void* block, std::size_t bytes, std::size_t from) noexcept {
    if (!block)
        return;
    // A block cut from a reserve is unmapped here as well, as a stretch of its own.
    if (bytes < from)
        std::free(block);
    else
        munmap(block, largePagesFor(bytes));
}

void LargePageMemory::offer(void* block, std::size_t bytes) noexcept {
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + largePage - 1) / largePage * largePage;
    const std::uintptr_t end = (start + bytes) / largePage * largePage;
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

void LargePageMemory::populate(void* block, std::size_t bytes) noexcept {
#ifdef MADV_POPULATE_WRITE
    constexpr std::size_t page = 4096;
    const auto start = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes) / page * page;
    // A stretch at a time: the call holds the address space's lock, which
    // other threads need to map and unmap their own memory meanwhile.
    constexpr std::uintptr_t stretch = std::uintptr_t{4} << 20;
    for (std::uintptr_t at = first; at < end; at += stretch)
        madvise(reinterpret_cast<void*>(at), std::min(stretch, end - at), MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)bytes;
#endif
}
