#include "platform/text/Text.h"

#include <gtest/gtest.h>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {
const std::string eAcute = "\xC3\xA9";      // U+00E9
const std::string eCombining = "e\xCC\x81"; // e + U+0301
} // namespace

TEST(Text, EqualityIsCanonicalEquivalenceWithoutCaseFolding) {
    EXPECT_TRUE(Text::equal("caf" + eAcute, "caf" + eCombining));
    EXPECT_TRUE(Text::equal("", ""));
    EXPECT_FALSE(Text::equal("News", "news"));
    EXPECT_FALSE(Text::equal("cafe", "caf" + eAcute));
    // Equal texts hash alike, whichever form they are written in.
    EXPECT_EQ(Text::hash("caf" + eAcute), Text::hash("caf" + eCombining));
}

TEST(Text, OrderIsScalarValuesAfterComposition) {
    struct Case {
        std::string a, b;
        bool less;
    } cases[] = {
        {"Zebra", "apple", true}, // case-sensitive: upper-case letters come first
        {"apple", "Zebra", false},
        {"Alpha", "beta", true},
        {"Beta", "alpha", true},
        {"ab", "abc", true}, // a prefix comes first
        {"abc", "ab", false},
        {"same", "same", false},
        // Composed, e-acute is U+00E9 and sorts after f; decomposed bytes would not.
        {eCombining, "f", false},
        {"f", eCombining, true},
        {eAcute, eCombining, false},
        {eCombining, eAcute, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text::less(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST(Text, LowerCasingIsFullAndLocaleIndependent) {
    EXPECT_EQ(Text::lower("Daily NEWS"), "daily news");
    EXPECT_EQ(Text::lower("\xC3\x80"
                          "B"),
              "\xC3\xA0"
              "b");                                  // À -> à
    EXPECT_EQ(Text::lower("\xC4\xB0"), "i\xCC\x87"); // İ -> i + dot above
    EXPECT_EQ(Text::lower("\xCE\xA3\xCE\x91\xCE\xA3"), "\xCF\x83\xCE\xB1\xCF\x82"); // final sigma
    EXPECT_EQ(Text::lower("I"), "i"); // never the Turkish dotless i
}

TEST(Text, CharactersAreUserPerceived) {
    EXPECT_EQ(Text::characters("abc").size(), 3u);
    EXPECT_EQ(Text::characters(eCombining + "x"), (std::vector<std::string>{eCombining, "x"}));
    EXPECT_EQ(Text::characters("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA").size(), 1u); // a flag
    // A family emoji joined with zero-width joiners is one character.
    EXPECT_EQ(Text::characters("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D"
                               "\xF0\x9F\x91\xA7")
                  .size(),
              1u);
    EXPECT_EQ(Text::characters("a\r\nb").size(), 3u);
    EXPECT_TRUE(Text::characters("").empty());
    // Invalid bytes do not break the walk; the boundaries cover every byte.
    auto bounds = Text::characterBoundaries("a\xFF" + eCombining);
    EXPECT_EQ(bounds.front(), 0u);
    EXPECT_EQ(bounds.back(), 1u + 1u + eCombining.size());
}

// The boundaries ICU's character break iterator finds, as byte offsets.
std::vector<std::size_t> boundariesByIcu(const std::string& s) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> it(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
    it->setText(u);
    std::vector<std::size_t> bounds;
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next()) {
        std::string prefix;
        u.tempSubString(0, p).toUTF8String(prefix);
        bounds.push_back(prefix.size());
    }
    return bounds;
}

TEST(Text, CharacterBoundariesAgreeWithTheBreakIteratorOnEveryKindOfText) {
    // Letters of many scripts, combining marks (a virama among them),
    // spacing marks, prepended marks, Hangul jamo, emoji with modifiers,
    // joiners and flags, controls and line ends.
    const std::vector<std::string> pieces = {"a",
                                             "Z",
                                             "\xC3\xA9",
                                             "\xCC\x81",
                                             "\xCC\xA7",
                                             "\xD0\xB6",
                                             "\xE4\xB8\xAD",
                                             "\xE3\x81\x8B",
                                             "\xD8\xB9",
                                             "\xD9\x8E",
                                             "\xD7\xA9",
                                             "\xE0\xA4\x95",
                                             "\xE0\xA5\x8D",
                                             "\xE0\xA4\xBE",
                                             "\xD8\x80",
                                             "\xE1\x84\x80",
                                             "\xE1\x85\xA1",
                                             "\xEA\xB0\x80",
                                             "\xF0\x9F\x98\x80",
                                             "\xF0\x9F\x8F\xBD",
                                             "\xE2\x80\x8D",
                                             "\xF0\x9F\x87\xA9",
                                             "\xF0\x9F\x87\xAA",
                                             "\xEF\xB8\x8F",
                                             "\r",
                                             "\n",
                                             " ",
                                             "\xE2\x80\x8B"};
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        std::string s;
        const int length = 1 + static_cast<int>(random() % 8);
        for (int i = 0; i < length; ++i)
            s += pieces[random() % pieces.size()];
        EXPECT_EQ(Text::characterBoundaries(s), boundariesByIcu(s)) << s;
    }
}

TEST(Text, SubstringTest) {
    EXPECT_TRUE(Text::contains("Daily news", "news"));
    EXPECT_FALSE(Text::contains("Daily news", "News"));
    EXPECT_FALSE(Text::contains("anything", ""));
    EXPECT_FALSE(Text::contains("", ""));
    EXPECT_TRUE(Text::contains("caf" + eAcute + " au lait", "caf" + eCombining));
    EXPECT_TRUE(Text::contains("caf" + eCombining, "caf" + eAcute));
    // The plain e is not found inside the accented character.
    EXPECT_FALSE(Text::contains("caf" + eAcute, "cafe"));
    EXPECT_TRUE(Text::contains("caf" + eAcute + "e", "e"));
}

TEST(Text, TrimsTheWhitespaceAndNewlineSet) {
    EXPECT_EQ(Text::trimmed(" \t\r\n x y \xC2\xA0\xE2\x80\xA8\xC2\x85\x0B\x0C"), "x y");
    EXPECT_EQ(Text::trimmed("   "), "");
    EXPECT_EQ(Text::trimmed(""), "");
    // A zero-width space is a format character, not white space.
    EXPECT_EQ(Text::trimmed("\xE2\x80\x8Bx"), "\xE2\x80\x8Bx");
    EXPECT_EQ(Text::trimmed("\xE3\x80\x80x\xE3\x80\x80"), "x"); // ideographic space
}

TEST(Text, ValidUtf8) {
    EXPECT_TRUE(Text::isValidUtf8("plain " + eAcute));
    EXPECT_FALSE(Text::isValidUtf8("\xC3"));
    EXPECT_FALSE(Text::isValidUtf8("\xED\xA0\x80")); // an encoded surrogate
    EXPECT_FALSE(Text::isValidUtf8("\xC0\xAF"));     // overlong
    // Each character at every place after and before runs of ASCII, so that
    // it falls at each offset of the words those runs are passed over in.
    const std::vector<std::pair<std::string, bool>> characters = {
        {eAcute, true},          {"\xE2\x82\xAC", true},  {"\xF0\x9F\x98\x80", true},
        {"\xFF", false},         {"\x80", false},         {"\xC3", false},
        {"\xE2\x82", false},     {"\xED\xA0\x80", false}, {"\xC0\xAF", false},
        {"\xF0\x9F\x98x", false}};
    for (const auto& [character, valid] : characters)
        for (std::size_t before = 0; before <= 17; ++before)
            for (std::size_t after : {0, 1, 7, 8, 9, 16}) {
                const std::string text =
                    std::string(before, 'a') + character + std::string(after, 'z');
                EXPECT_EQ(Text::isValidUtf8(text), valid)
                    << before << " bytes, then " << character.size() << ", then " << after;
            }
}

TEST(Text, InvalidBytesReadAsReplacementCharactersThroughout) {
    // A bad byte is U+FFFD to every rule: equality, hashing, composition and order.
    const std::string bad = "x\xFF";
    const std::string replaced = "x\xEF\xBF\xBD";
    EXPECT_TRUE(Text::equal(bad, replaced));
    EXPECT_EQ(Text::hash(bad), Text::hash(replaced));
    EXPECT_FALSE(Text::isNfc(bad)) << "its composed form is not its own bytes";
    EXPECT_EQ(Text::nfc(bad), replaced);
    // U+FFFD sorts before any character outside the first plane.
    EXPECT_TRUE(Text::less(bad, "x\xF0\x9F\x91\xA9"));
}
