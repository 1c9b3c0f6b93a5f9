#include "platform/runtime/LargePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Containers on Pages<T> hold what they are given across growth, copies and
// release, small, around the bound from which blocks are mapped, and of
// several megabytes; mapped blocks start on a large-page boundary, where the
// system can back them with large pages.
template <template <class> class Pages> void expectContainersKeepTheirContents(std::size_t from) {
    using Bytes = std::basic_string<char, std::char_traits<char>, Pages<char>>;
    for (std::size_t size : {std::size_t{0}, std::size_t{100}, from - 4, from, from + 4,
                             std::size_t{3} << 20, (std::size_t{9} << 20) + 123}) {
        std::vector<std::uint32_t, Pages<std::uint32_t>> numbers;
        Bytes text;
        for (std::size_t i = 0; i < size / 4; ++i) {
            numbers.push_back(static_cast<std::uint32_t>(i * 2654435761u));
            text += static_cast<char>('a' + i % 26);
        }
        const auto copy = numbers;
        Bytes textCopy = text;
        for (std::size_t i = 0; i < size / 4; ++i) {
            ASSERT_EQ(copy[i], static_cast<std::uint32_t>(i * 2654435761u)) << size;
            ASSERT_EQ(textCopy[i], static_cast<char>('a' + i % 26)) << size;
        }
        if (numbers.capacity() * sizeof(std::uint32_t) >= from) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(numbers.data()) % (std::size_t{2} << 20), 0u)
                << size;
        }
    }
}

template <class T> using IndexPages = LargePages<T>;

} // namespace

TEST(LargePages, ContainersOfAnySizeKeepTheirContents) {
    expectContainersKeepTheirContents<IndexPages>(LargePageMemory::mappedFrom);
    // Working blocks are mapped from a lower bound.
    expectContainersKeepTheirContents<WorkingPages>(LargePageMemory::workingMappedFrom);
}
