#include "collection/clipboard/ClipboardItem.h"

#include <gtest/gtest.h>

namespace {

ClipboardItem withString(std::string text) {
    ClipboardItem item;
    item.contentsString = std::move(text);
    return item;
}

ClipboardItem withData(std::string data) {
    ClipboardItem item;
    item.contentsData = std::move(data);
    return item;
}

using Urls = std::vector<std::string>;

TEST(ClipboardItem, ExtractsEachLinkAsWrittenInTextOrder) {
    EXPECT_EQ(ClipboardItem::extractURLs("a http://x.example/1 b http://x.example/1 c"),
              (Urls{"http://x.example/1", "http://x.example/1"}));
    // Without a scheme a link stays without one; e-mail addresses stay bare.
    EXPECT_EQ(ClipboardItem::extractURLs("www.example.com or me@example.com"),
              (Urls{"www.example.com", "me@example.com"}));
    // A link the detector finds but a URL cannot hold is left out.
    EXPECT_EQ(ClipboardItem::extractURLs("https://exämple.example/ https://ok.example/a%20b"),
              (Urls{"https://ok.example/a%20b"}));
    EXPECT_EQ(ClipboardItem::extractURLs("https://x.example/{a}|b https://y.example/#a#b"), Urls{});
    EXPECT_EQ(ClipboardItem::extractURLs("nothing to see"), Urls{});
    EXPECT_EQ(ClipboardItem::extractURLs(""), Urls{});
}

TEST(ClipboardItem, TakesAtMostTheBoundOfURLsFromOneText) {
    // Matches that are no URL do not count towards the bound.
    std::string text = "https://bad.example/{x} ";
    for (std::size_t i = 0; i < ClipboardItem::maximumURLs + 3; ++i)
        text += "http://h.example/" + std::to_string(i) + "\n";
    Urls urls = ClipboardItem::extractURLs(text);
    ASSERT_EQ(urls.size(), ClipboardItem::maximumURLs);
    EXPECT_EQ(urls.front(), "http://h.example/0");
    EXPECT_EQ(urls.back(), "http://h.example/" + std::to_string(ClipboardItem::maximumURLs - 1));
}

TEST(ClipboardItem, TextIsTheStringOrThePlainTextOfTheData) {
    EXPECT_EQ(withString("plain").contentsText(), "plain");
    EXPECT_EQ(withData("{\\rtf1 rich\\par text}").contentsText(), "rich\ntext");
    EXPECT_EQ(withData("not rich at all").contentsText(), std::nullopt);
    EXPECT_EQ(ClipboardItem().contentsText(), std::nullopt);
}

TEST(ClipboardItem, EqualityComparesStringsElseData) {
    // "é" precomposed and decomposed are the same text.
    EXPECT_EQ(withString("caf\xC3\xA9"), withString("cafe\xCC\x81"));
    EXPECT_NE(withString("a"), withString("b"));
    EXPECT_EQ(withData("{\\rtf1 x}"), withData("{\\rtf1 x}"));
    EXPECT_NE(withData("{\\rtf1 x}"), withData("{\\rtf1  x}"));
    // Text against data is never equal, whatever the data says.
    EXPECT_NE(withString("x"), withData("{\\rtf1 x}"));
    EXPECT_NE(ClipboardItem(), ClipboardItem());
}

} // namespace
