// The wide byte search gives what a plain find gives, wherever the needle
// lies against the blocks it reads at a time and the end of the text.
#include "platform/text/ByteSearch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

TEST(ByteSearch, FindsWhatAPlainFindFinds) {
    std::mt19937 rng(26);
    // Few letters, so needles of several bytes are met often and partly
    // (first and last bytes right, a middle one wrong); NUL and high bytes
    // among them.
    const std::string alphabet{"abab\0\xE6z", 7};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        for (std::size_t n = rng() % 200; n > 0; --n)
            text += alphabet[rng() % alphabet.size()];
        std::string needle;
        if (!text.empty() && rng() % 2 == 0) {
            const std::size_t at = rng() % text.size();
            needle = text.substr(at, 1 + rng() % 12);
            if (rng() % 3 == 0 && needle.size() > 2)
                needle[needle.size() / 2] = 'q';
        } else {
            for (std::size_t n = rng() % 6; n > 0; --n)
                needle += alphabet[rng() % alphabet.size()];
        }
        const std::size_t from = rng() % (text.size() + 2);
        const std::string_view view(text);
        const std::size_t expected =
            needle.empty() ? std::string_view::npos : view.find(needle, from);
        ASSERT_EQ(ByteSearch::find(view, needle, from), expected)
            << "text of " << text.size() << " bytes, needle of " << needle.size() << ", from "
            << from;
    }
}

TEST(ByteSearch, EdgesOfTheText) {
    const std::string text = std::string(100, 'x') + "needle";
    struct Case {
        std::string_view needle;
        std::size_t from;
        std::size_t expected;
    } cases[] = {
        {"needle", 0, 100},
        {"needle", 100, 100},
        {"needle", 101, std::string_view::npos},
        {"e", 0, 101},
        {"le", 0, 104},
        {"xn", 0, 99},
        {"xx", 99, std::string_view::npos},
        {"needles", 0, std::string_view::npos},
        {"", 0, std::string_view::npos},
        {"x", text.size(), std::string_view::npos},
        {"x", text.size() + 5, std::string_view::npos},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ByteSearch::find(text, c.needle, c.from), c.expected)
            << "\"" << c.needle << "\" from " << c.from;
}
