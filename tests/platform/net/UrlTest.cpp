#include "platform/net/Url.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
    auto url = Url::fromString("http://x/%41%2f?q=%E2%82%AC#frag/?");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(), "http://x/%41%2f?q=%E2%82%AC#frag/?");
}

} // namespace
