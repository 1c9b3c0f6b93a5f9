#include "platform/runtime/LargePageReserve.h"
#include "platform/runtime/LargePages.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <sys/mman.h>
#include <vector>

using TestSupport::waitUntil;

namespace {

constexpr std::size_t largePage = LargePageMemory::largePage;

// Whether the large page at p is mapped in this process.
bool mapped(std::uintptr_t p) {
    return msync(reinterpret_cast<void*>(p), largePage, MS_ASYNC) == 0 || errno != ENOMEM;
}

// Every large page of the stretch but those of the block is unmapped.
bool unmappedBut(std::uintptr_t start, std::size_t length, std::uintptr_t block,
                 std::size_t blockLength) {
    for (std::uintptr_t p = start; p < start + length; p += largePage)
        if ((p < block || p >= block + blockLength) && mapped(p))
            return false;
    return true;
}

} // namespace

// Blocks allocated while a reserve is ready are cut from it on large-page
// boundaries and keep what is written to them; one larger than what is left
// comes from the system; what no block took goes back when the reserve goes.
TEST(LargePageReserve, BlocksAreCutFromItAndWhatIsLeftGoesBackWithIt) {
    const std::size_t reserved = 16 * largePage;
    std::uintptr_t start = 0;
    {
        LargePageReserve reserve(reserved);
        ASSERT_TRUE(waitUntil([&] { return reserve.filled(); }, std::chrono::seconds(60)));
        std::vector<std::uint32_t, LargePages<std::uint32_t>> numbers(largePage / 4 + 5);
        ASSERT_TRUE(reserve.holds(numbers.data()));
        start = reinterpret_cast<std::uintptr_t>(numbers.data());
        EXPECT_EQ(start % largePage, 0u);
        for (std::size_t i = 0; i < numbers.size(); ++i)
            numbers[i] = static_cast<std::uint32_t>(i * 2654435761u);
        std::vector<char, LargePages<char>> second(largePage);
        EXPECT_TRUE(reserve.holds(second.data()));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second.data()), start + 2 * largePage)
            << "cut after the first block, which took two large pages";
        std::vector<char, LargePages<char>> tooLarge(reserved);
        EXPECT_FALSE(reserve.holds(tooLarge.data()));
        for (std::size_t i = 0; i < numbers.size(); ++i)
            ASSERT_EQ(numbers[i], static_cast<std::uint32_t>(i * 2654435761u)) << i;
    }
    EXPECT_TRUE(unmappedBut(start, reserved, 0, 0));
}

// A reserve that goes while it is still being filled leaves nothing mapped
// behind but the blocks cut from it, which stay usable.
TEST(LargePageReserve, OneThatGoesWhileFillingLeavesOnlyItsBlocks) {
    const std::size_t reserved = 256 * largePage;
    auto reserve = std::make_unique<LargePageReserve>(reserved);
    std::vector<char, LargePages<char>> block;
    ASSERT_TRUE(waitUntil(
        [&] {
            std::vector<char, LargePages<char>> attempt(largePage, 'x');
            if (!reserve->holds(attempt.data()))
                return false;
            block = std::move(attempt);
            return true;
        },
        std::chrono::seconds(60)));
    const auto start = reinterpret_cast<std::uintptr_t>(block.data());
    reserve.reset();
    EXPECT_TRUE(waitUntil([&] { return unmappedBut(start, reserved, start, largePage); },
                          std::chrono::seconds(60)));
    EXPECT_TRUE(mapped(start));
    EXPECT_EQ(block[largePage - 1], 'x');
}
