#include "platform/runtime/FreedMemory.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> handedBack{false};

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

} // namespace

// What a refresh leaves: many small blocks freed below one still in use, so
// the allocator cannot shrink its heap from the top by itself.
TEST(FreedMemory, PagesOfFreedSmallBlocksGoBackToTheSystem) {
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 300000; ++i) {
        blocks.emplace_back(new char[400]);
        std::fill_n(blocks.back().get(), 400, 'x');
    }
    auto kept = std::make_unique<char[]>(400);
    kept[0] = 'k';
    blocks.clear();
    blocks.shrink_to_fit();
    const double held = residentMegabytes();

    handedBack = false;
    FreedMemory::returnToSystem([] { handedBack = true; });
    ASSERT_TRUE(TestSupport::runUntil([] { return handedBack.load(); }));
    EXPECT_LT(residentMegabytes(), held - 60) << "held " << held << " MB";
    EXPECT_EQ(kept[0], 'k');
}

// After a large block is freed, the allocator by itself serves blocks up to
// its size from the heap and keeps them when they are freed (a refresh's
// texts of a few megabytes each). With returnPromptly() blocks of that size
// have pages of their own, which go back the moment they are freed.
TEST(FreedMemory, AfterALargeBlockFreedBlocksOfMegabytesStillGoBackAtOnce) {
    FreedMemory::returnPromptly();
    {
        // The largest block so far, as the reading of a large file leaves.
        constexpr std::size_t large = 24u << 20;
        std::unique_ptr<char[]> block(new char[large]);
        std::fill_n(block.get(), large, 'x');
    }
    constexpr std::size_t each = 2u << 20;
    std::vector<std::unique_ptr<char[]>> blocks;
    for (int i = 0; i < 20; ++i) {
        blocks.emplace_back(new char[each]);
        std::fill_n(blocks.back().get(), each, 'x');
    }
    const double held = residentMegabytes();
    blocks.clear();
    EXPECT_LT(residentMegabytes(), held - 30) << "held " << held << " MB";
}
