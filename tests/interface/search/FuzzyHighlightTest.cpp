// The one highlight rule of both row kinds.
#include "interface/search/FuzzyHighlight.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(FuzzyHighlightTest, MarksTheGreedyMatchOrNothing) {
    using Positions = std::optional<std::vector<std::size_t>>;
    struct Case {
        const char* text;
        const char* query;
        Positions marked;
    };
    const std::vector<Case> cases = {
        {"Night Hawk", "gh", std::vector<std::size_t>{2, 3}},
        {"notes/graphs", "gh", std::vector<std::size_t>{6, 10}},
        // Each text character is lower-cased before it is compared.
        {"NIGHT HAWK", "gh", std::vector<std::size_t>{2, 3}},
        {"banana", "aa", std::vector<std::size_t>{1, 3}},
        // Greedy: the first occurrence after the previous match, no other alignment.
        {"abab", "ab", std::vector<std::size_t>{0, 1}},
        // Some query character unmatched: nothing marked, though x and y matched.
        {"x-ray y", "xyz", std::nullopt},
        {"", "a", std::nullopt},
        // Positions count user-perceived characters; canonical equivalents match.
        {"cafe\xCC\x81 au lait", "\xC3\xA9l", std::vector<std::size_t>{3, 8}},
        {"\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9 x", "x", std::vector<std::size_t>{2}},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9\xC3\xA9", std::vector<std::size_t>{0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.query);
        EXPECT_EQ(fuzzyHighlight(c.text, c.query), c.marked);
    }
}
