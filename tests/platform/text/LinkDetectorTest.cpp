/*
 * Runs LinkDetector::matches over a table of texts and over long or malformed ones. Each returned
 * range is turned into the substring it covers, and the found links are compared, in order, with
 * the expected ones. Ranges are byte offsets into the UTF-8 text, which the Japanese case relies
 * on.
 */
#include "platform/text/LinkDetector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> linksIn(const std::string& text) {
    std::vector<std::string> links;
    for (const auto& range : LinkDetector::matches(text)) {
        // substr() shortens a length that runs past the end without failing, so this check is what
        // catches a range reaching beyond the text.
        EXPECT_LE(range.location + range.length, text.size());
        links.push_back(text.substr(range.location, range.length));
    }
    return links;
}

struct DetectorCase {
    std::string text;
    std::vector<std::string> links;
};

class LinkDetectorTable : public ::testing::TestWithParam<DetectorCase> {};

// Vector equality makes order and repeats count, so a duplicate link must be reported twice.
TEST_P(LinkDetectorTable, FindsEachLinkInTextOrder) {
    EXPECT_EQ(linksIn(GetParam().text), GetParam().links) << GetParam().text;
}

using L = std::vector<std::string>;

// Trailing punctuation, quotes, brackets and a closing parenthesis without its opener stay outside
// a link, while a balanced pair in the path is kept; a space ends a link even inside its query.
INSTANTIATE_TEST_SUITE_P(
    Table, LinkDetectorTable,
    ::testing::Values(
        DetectorCase{"", {}}, DetectorCase{"no links here, just words.", {}},
        DetectorCase{"https://example.com", L{"https://example.com"}},
        DetectorCase{"see https://example.com/a?b=1#c. Then more",
                     L{"https://example.com/a?b=1#c"}},
        DetectorCase{"(http://x.org/wiki/Foo_(bar)) and", L{"http://x.org/wiki/Foo_(bar)"}},
        DetectorCase{"\"http://quoted.example\"", L{"http://quoted.example"}},
        DetectorCase{"<https://angle.example/x>", L{"https://angle.example/x"}},
        DetectorCase{"a www.example.com, b WWW.Example.org!",
                     L{"www.example.com", "WWW.Example.org"}},
        DetectorCase{"mail me@example.co.uk.", L{"me@example.co.uk"}},
        DetectorCase{"mailto:first.last+tag@sub.example.com?",
                     L{"mailto:first.last+tag@sub.example.com"}},
        DetectorCase{"file:///home/me/a.txt ftp://files.example/x",
                     L{"file:///home/me/a.txt", "ftp://files.example/x"}},
        DetectorCase{"dup http://a.example http://a.example",
                     L{"http://a.example", "http://a.example"}},
        DetectorCase{"line\nhttp://one.example\thttp://two.example\r\n",
                     L{"http://one.example", "http://two.example"}},
        DetectorCase{"見てhttps://example.jp/パス、次", L{"https://example.jp/パス"}},
        DetectorCase{"“https://curly.example/”", L{"https://curly.example/"}},
        // Not links: nothing after the scheme, no domain, a bare word with a dot.
        DetectorCase{"http:// and www. and a@b and x@y.z1 and 3.14 and file.txt", {}},
        DetectorCase{"http://a.example/path%20x?q=a b", L{"http://a.example/path%20x?q=a"}}));

TEST(LinkDetector, LongAndHostileTextsAreScannedWhole) {
    // Only the link before the 200000 closing parentheses is found, since none of them has an
    // opener.
    std::string closers = "http://x.example/" + std::string(200000, ')');
    EXPECT_EQ(linksIn(closers), L{"http://x.example/"});
    std::string words(300000, 'a');
    EXPECT_TRUE(LinkDetector::matches(words).empty());
    // Stray and cut-off UTF-8 bytes end a link and do not stop the links after them from being
    // found.
    std::string broken = "http://x.example/\xC3 \xFF\xFE www.y.example\xE2\x80";
    EXPECT_EQ(linksIn(broken), (L{"http://x.example/", "www.y.example"}));
}

} // namespace
