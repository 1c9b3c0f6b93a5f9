/*
 * Tests percent-encoding of query text, which must escape every byte a query may not hold as
 * upper-case hex of its UTF-8 bytes, pass allowed characters unchanged and refuse text that is not
 * valid UTF-8. Then it checks that Url::fromComponents builds URLs whose query values survive the
 * form-style reading in formDecoded and also pass strict parsing. Last, it checks which filled
 * templates and stored bookmark texts Url::fromString accepts.
 */
#include "platform/net/Url.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// One table row: the raw text and the exact encoding expected for it.
struct EncodingCase {
    std::string text;
    std::string encoded;
};

class QueryEncoding : public ::testing::TestWithParam<EncodingCase> {};

// The encoder returns an optional, which is empty when it refuses the text, so presence is
// asserted before the value is compared.
TEST_P(QueryEncoding, EscapesWhatAQueryMayNotHoldAsUpperCaseUtf8Bytes) {
    auto encoded = Url::addingPercentEncodingForQuery(GetParam().text);
    ASSERT_TRUE(encoded) << GetParam().text;
    EXPECT_EQ(*encoded, GetParam().encoded);
}

// Cases are named by index because their texts hold characters a test name cannot. The last case
// uses the length constructor because a plain literal would stop at the embedded NUL.
INSTANTIATE_TEST_SUITE_P(
    Table, QueryEncoding,
    ::testing::Values(EncodingCase{"a b&c", "a%20b&c"}, EncodingCase{"café", "caf%C3%A9"},
                      EncodingCase{"100%", "100%25"}, EncodingCase{"#top", "%23top"},
                      EncodingCase{"[x]", "%5Bx%5D"}, EncodingCase{"", ""},
                      EncodingCase{"日", "%E6%97%A5"}, EncodingCase{"😀", "%F0%9F%98%80"},
                      // Everything a query allows passes as it is.
                      EncodingCase{"AZaz09-._~!$&'()*+,;=:@/?", "AZaz09-._~!$&'()*+,;=:@/?"},
                      EncodingCase{"\"<>\\^`{|}\t\n", "%22%3C%3E%5C%5E%60%7B%7C%7D%09%0A"},
                      EncodingCase{std::string("a\0b", 3), "a%00b"}),
    [](const auto& testCase) { return "case" + std::to_string(testCase.index); });

// Each input is a byte sequence that UTF-8 forbids, such as a cut-off sequence or a bad
// continuation byte, so no encoding may be returned.
TEST(QueryEncoding, TextThatIsNoUtf8CannotBeEncoded) {
    for (const std::string bad : {"\xC3", "\xC3\x28", "\xED\xA0\x80", "\xC0\xAF", "\xFF"})
        EXPECT_FALSE(Url::addingPercentEncodingForQuery(bad)) << bad;
}

// Decodes a query the way HTML forms and most servers read it: items split at
// "&", name and value at the first "=", "+" as a space, then %XX.
std::map<std::string, std::string> formDecoded(const std::string& query) {
    // A "%" with fewer than two characters after it is copied as it is rather than decoded.
    auto decode = [](const std::string& text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '+')
                out += ' ';
            else if (text[i] == '%' && i + 2 < text.size()) {
                out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else
                out += text[i];
        }
        return out;
    };
    // The map keeps only the last value of a repeated name, so items.size() counts distinct names.
    std::map<std::string, std::string> items;
    std::size_t start = 0;
    // The "<=" test also reads the empty item after a trailing "&". An empty query gives one item:
    // start 0, end 0, so the item is "" and maps to "".
    while (start <= query.size()) {
        auto end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        std::string item = query.substr(start, end - start);
        auto eq = item.find('=');
        // A name without "=" gets an empty value.
        items[decode(item.substr(0, eq))] =
            eq == std::string::npos ? "" : decode(item.substr(eq + 1));
        start = end + 1;
    }
    return items;
}

// The values hold "+", "&", "=", "#" and "%", so fromComponents must escape them inside a value,
// unlike the bare query encoding, which passes "+", "&" and "="; otherwise the decoder would split
// the item or turn "+" into a space.
TEST(UrlComponents, AQueryValueComesBackWholeFromAFormStyleParser) {
    for (const std::string value : {"hello world", "c++ & go", "a=b#c", "naïve 日本", "50% off",
                                    "a/b?c:d", "x+y=z", "tab\there", "[brackets]", "plain"}) {
        auto url = Url::fromComponents("https", "search.example", "/search", {{"q", value}});
        ASSERT_TRUE(url) << value;
        const std::string& text = url->absoluteString();
        const std::string prefix = "https://search.example/search?";
        ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
        auto items = formDecoded(text.substr(prefix.size()));
        ASSERT_EQ(items.size(), 1u) << text;
        EXPECT_EQ(items["q"], value) << text;
        // What it gives is a URL by the strict rules too.
        EXPECT_TRUE(Url::fromString(text)) << text;
    }
}

TEST(UrlComponents, SeveralItemsAndBrokenParts) {
    auto url = Url::fromComponents("https", "h.example", "/p", {{"a", "1"}, {"b c", "2 3"}});
    ASSERT_TRUE(url);
    // Spaces in names and values become %20, never "+".
    EXPECT_EQ(url->absoluteString(), "https://h.example/p?a=1&b%20c=2%203");
    EXPECT_EQ(url->scheme(), "https");
    // Invalid UTF-8 in a value, a space in the host or a space in the scheme each yield no URL.
    EXPECT_FALSE(Url::fromComponents("https", "h.example", "/p", {{"q", "\xFF"}}));
    EXPECT_FALSE(Url::fromComponents("https", "bad host", "/p", {}));
    EXPECT_FALSE(Url::fromComponents("ht tps", "h.example", "/p", {}));
}

} // namespace

namespace {

// What the open actions hand on: a filled template, a stored bookmark URL.
TEST(UrlFromStringForOpens, FilledTemplatesAndBookmarkUrls) {
    // Unescaped brackets, spaces, non-ASCII text or a bare "%" make a text fail to parse; escaped
    // forms pass.
    struct Case {
        std::string text;
        bool parses;
    } cases[] = {
        {"find:q=a%20b&c&lang=fr", true},
        {"https://x.example/?q=caf%C3%A9", true},
        {"https://www.google.com/search?q=c%2B%2B%20%26%20go", true},
        {"find:q=[?]&lang=[?]", false},
        {"https://x.example/a b", false},
        {"http://x y/v", false},
        {"https://x.example/?q=café", false},
        {"https://x.example/?q=100%", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Url::fromString(c.text).has_value(), c.parses) << c.text;
}

} // namespace
