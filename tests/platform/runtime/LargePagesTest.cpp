#include "platform/runtime/LargePages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Containers on large-page memory hold what they are given across growth,
// copies and release, small, about a megabyte or several; large blocks start on a
// large-page boundary, where the system can back them with large pages.
TEST(LargePages, ContainersOfAnySizeKeepTheirContents) {
    using Bytes = std::basic_string<char, std::char_traits<char>, LargePages<char>>;
    for (std::size_t size :
         {std::size_t{0}, std::size_t{100}, (std::size_t{1} << 20) - 4, std::size_t{1} << 20,
          std::size_t{3} << 20, std::size_t{4} << 20, (std::size_t{9} << 20) + 123}) {
        std::vector<std::uint32_t, LargePages<std::uint32_t>> numbers;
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
        if (numbers.capacity() * sizeof(std::uint32_t) >= (std::size_t{1} << 20)) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(numbers.data()) % (std::size_t{2} << 20), 0u)
                << size;
        }
    }
}
