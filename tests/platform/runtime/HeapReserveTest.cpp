#include "platform/runtime/HeapReserve.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <vector>

namespace {

long threadPageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

// Many blocks of a few hundred kilobytes, each filled with its own number:
// what a growing document asks of the heap.
std::vector<std::uint32_t*> fillBlocks(std::size_t total, std::size_t each) {
    std::vector<std::uint32_t*> blocks;
    for (std::size_t made = 0; made < total; made += each) {
        auto* block = static_cast<std::uint32_t*>(std::malloc(each));
        for (std::size_t i = 0; i < each / 4; ++i)
            block[i] = static_cast<std::uint32_t>(blocks.size() * 7919 + i);
        blocks.push_back(block);
    }
    return blocks;
}

bool holdTheirNumbers(const std::vector<std::uint32_t*>& blocks, std::size_t each) {
    for (std::size_t b = 0; b < blocks.size(); ++b)
        for (std::size_t i = 0; i < each / 4; ++i)
            if (blocks[b][i] != static_cast<std::uint32_t>(b * 7919 + i))
                return false;
    return true;
}

void freeAll(std::vector<std::uint32_t*>& blocks) {
    for (auto* block : blocks)
        std::free(block);
    blocks.clear();
}

} // namespace

// The blocks the main thread takes after a reserve find their pages present:
// filling them faults in almost nothing, and what they hold, and what blocks
// taken before held, is kept while the helpers make the room present.
TEST(HeapReserve, BlocksTakenAfterItFindTheirPagesPresent) {
    constexpr std::size_t total = 48u << 20;
    constexpr std::size_t each = 200u << 10;
    auto before = fillBlocks(8u << 20, each);

    const long plainStart = threadPageFaults();
    auto plain = fillBlocks(total, each);
    const long plainFaults = threadPageFaults() - plainStart;
    freeAll(plain);

    {
        HeapReserve room(64u << 20);
        ASSERT_GE(room.size(), 48u << 20);
        // Taken while the helpers are at work, then once they are done.
        auto during = fillBlocks(4u << 20, each);
        room.waitUntilPresent();
        const long start = threadPageFaults();
        auto after = fillBlocks(total, each);
        const long faults = threadPageFaults() - start;
        // A few at most, where a page is made present in pieces: filling the
        // same blocks otherwise faults in each page, or each large page.
        EXPECT_LT(faults, 16) << "without a reserve: " << plainFaults;
        EXPECT_TRUE(holdTheirNumbers(during, each));
        EXPECT_TRUE(holdTheirNumbers(after, each));
        freeAll(during);
        freeAll(after);
    }
    EXPECT_TRUE(holdTheirNumbers(before, each));
    freeAll(before);
}

TEST(HeapReserve, SmallOrHugeRequestsAreSafe) {
    {
        HeapReserve none(0);
        EXPECT_EQ(none.size(), 0u);
    }
    {
        HeapReserve small(4096);
        EXPECT_EQ(small.size(), 0u);
    }
    // Bounded, and gone at once when not waited for.
    HeapReserve bounded(std::size_t{1} << 40);
    EXPECT_LE(bounded.size(), HeapReserve::maximumBytes);
}
