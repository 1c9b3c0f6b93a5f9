/*
 * Checks that Url::fromString accepts exactly the texts the strict URL rules allow, keeps accepted
 * text unchanged and reports the scheme as written. Texts without a scheme are accepted as
 * relative URLs with an empty scheme. Url::fromUserString instead rewrites non-ASCII hosts into
 * their IDNA form and percent-encodes other non-ASCII characters, while ASCII faults and broken
 * UTF-8 still give no URL.
 */
#include "platform/net/Url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// The expected scheme is only checked when the text parses.
struct UrlCase {
    std::string text;
    bool parses;
    std::string scheme;
};

class UrlFromString : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlFromString, AcceptsWhatUrlsAllowAndKeepsTheTextAsWritten) {
    const UrlCase& c = GetParam();
    auto url = Url::fromString(c.text);
    ASSERT_EQ(url.has_value(), c.parses) << c.text;
    if (url) {
        // The text comes back unchanged, so nothing is normalised: "HTTP" and "Example.COM" keep
        // their case.
        EXPECT_EQ(url->absoluteString(), c.text);
        EXPECT_EQ(url->scheme(), c.scheme);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlFromString,
    ::testing::Values(UrlCase{"https://example.com/a?b=c&d=e#top", true, "https"},
                      UrlCase{"HTTP://Example.COM/Path", true, "HTTP"},
                      UrlCase{"mailto:someone@example.com", true, "mailto"},
                      UrlCase{"file:///home/me/notes%20one.txt", true, "file"},
                      UrlCase{"http://[::1]:6210/", true, "http"},
                      UrlCase{"http://user:pw@host:8080/~x/(y)!$&'*+,;=:@", true, "http"},
                      // No scheme: a relative URL, kept as written and never completed.
                      UrlCase{"www.example.com", true, ""},
                      UrlCase{"someone@example.com", true, ""}, UrlCase{"/just/a/path", true, ""},
                      UrlCase{"1http://x", true, ""}, UrlCase{"http:", true, "http"},
                      // Broken texts.
                      UrlCase{"", false, ""}, UrlCase{"http://exa mple.com", false, ""},
                      UrlCase{"http://example.com/ ", false, ""},
                      UrlCase{"http://example.com/\t", false, ""},
                      UrlCase{"http://exämple.com", false, ""}, UrlCase{"http://x/<b>", false, ""},
                      UrlCase{"http://x/\"q\"", false, ""}, UrlCase{"http://x/{a}", false, ""},
                      UrlCase{"http://x/a|b", false, ""}, UrlCase{"http://x/a\\b", false, ""},
                      UrlCase{"http://x/a^b", false, ""}, UrlCase{"http://x/a`b", false, ""},
                      UrlCase{"http://x/%", false, ""}, UrlCase{"http://x/%4", false, ""},
                      UrlCase{"http://x/%zz", false, ""}, UrlCase{"http://x/%4g", false, ""},
                      UrlCase{"http://x/#a#b", false, ""}, UrlCase{"http://x/?a[]=1", false, ""},
                      UrlCase{"http://x/\x7F", false, ""},
                      UrlCase{std::string("http://x/\0", 10), false, ""}));

TEST(Url, PercentEscapesAndOneFragmentMarkAreKept) {
    // Escapes stay as written, including lower-case "%2f", and "/" and "?" are allowed inside the
    // fragment.
    auto url = Url::fromString("http://x/%41%2f?q=%E2%82%AC#frag/?");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "http://x/%41%2f?q=%E2%82%AC#frag/?");
}

// Addresses as people store them: non-ASCII hosts go to their IDNA form, other
// non-ASCII characters are percent-encoded; ASCII faults stay faults.
TEST(Url, UserStringsAreReadAsABrowserReadsThem) {
    // An empty optional means the text must give no URL.
    struct Case {
        std::string text;
        std::optional<std::string> url;
    } cases[] = {
        {"https://mail.example/caf\u00E9?id=85150", "https://mail.example/caf%C3%A9?id=85150"},
        {"https://b\u00FCcher.example/\u00FC#\u00E4",
         "https://xn--bcher-kva.example/%C3%BC#%C3%A4"},
        {"http://us\u00E9r@m\u00FCnchen.example:8080/x",
         "http://us%C3%A9r@xn--mnchen-3ya.example:8080/x"},
        {"https://\u05E2\u05D9\u05EA\u05D5\u05DF.example/\u05D7",
         "https://xn--9dbhtj5b.example/%D7%97"},
        {"https://example.com/a?b=c", "https://example.com/a?b=c"},
        {"mailto:j\u00F6rg@example.com", "mailto:j%C3%B6rg@example.com"},
        // Still no URL: ASCII faults, broken UTF-8.
        {"https://example.com/caf\u00E9 au lait", std::nullopt},
        {"http://x/%zz\u00E9", std::nullopt},
        {"https://example.com/\xC3", std::nullopt},
    };
    // The ASSERT stops the loop at the first case whose acceptance differs, and the text is
    // compared only when both sides hold a URL.
    for (const Case& c : cases) {
        auto url = Url::fromUserString(c.text);
        ASSERT_EQ(url.has_value(), c.url.has_value()) << c.text;
        if (url) {
            EXPECT_EQ(url->absoluteString(), *c.url);
        }
    }
}

} // namespace
