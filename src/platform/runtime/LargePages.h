#pragma once

#include <cstddef>
#include <new>

// An allocator for the few large blocks that hold a whole index's texts,
// entries and tables, and the parts a batch is prepared in. Blocks of a
// megabyte or more are mapped on their own and offered large pages: a fresh
// block is then filled with a few page faults rather than hundreds for each
// megabyte (most of what writing a fresh index costs), and goes back to the
// system the moment it is freed. Smaller blocks come from the ordinary heap.
class LargePageMemory {
public:
    static constexpr std::size_t largePage = std::size_t{2} << 20;
    // bytes rounded up to whole large pages.
    static constexpr std::size_t largePagesFor(std::size_t bytes) {
        return (bytes + largePage - 1) / largePage * largePage;
    }
    // length bytes (whole large pages) mapped on their own, starting on a
    // large-page boundary and offered large pages; null when the system
    // gives none.
    static void* mapAligned(std::size_t length) noexcept;
    // From a megabyte on, a block is mapped; below, a large page would be
    // mostly empty for as long as the block lives.
    static constexpr std::size_t mappedFrom = std::size_t{1} << 20;
    // Working blocks, freed within the work that made them, are mapped from
    // the size on which the heap maps a block on its own anyway (see
    // FreedMemory::returnPromptly): fresh memory either way, and a large page
    // fills with one fault rather than 64 or more.
    static constexpr std::size_t workingMappedFrom = std::size_t{256} << 10;
    // A block of bytes, mapped when bytes >= from; released with the same
    // size and bound.
    static void* allocate(std::size_t bytes, std::size_t from = mappedFrom);
    static void release(void* block, std::size_t bytes, std::size_t from = mappedFrom) noexcept;
    // Offers large pages for the stretches of a block allocated elsewhere
    // that cover whole large pages: worth it for a large block before it is
    // first written.
    static void offer(void* block, std::size_t bytes) noexcept;
    // Makes the pages of a stretch of fresh memory present, as writing it
    // would, without writing it: a thread can fill a block while others go
    // on. Does nothing where the system cannot.
    static void populate(void* block, std::size_t bytes) noexcept;
};

template <class T, std::size_t From = LargePageMemory::mappedFrom> struct LargePages {
    using value_type = T;
    template <class U> struct rebind { using other = LargePages<U, From>; };
    LargePages() = default;
    template <class U> LargePages(const LargePages<U, From>& /*other*/) noexcept {}
    T* allocate(std::size_t n) {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_array_new_length();
        return static_cast<T*>(LargePageMemory::allocate(n * sizeof(T), From));
    }
    void deallocate(T* p, std::size_t n) noexcept {
        LargePageMemory::release(p, n * sizeof(T), From);
    }
    template <class U> bool operator==(const LargePages<U, From>& /*other*/) const noexcept {
        return true;
    }
};

// For the working blocks of one piece of work (see workingMappedFrom).
template <class T> using WorkingPages = LargePages<T, LargePageMemory::workingMappedFrom>;
