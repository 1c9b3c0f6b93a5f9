// Reading text whose encoding nobody named.
#include "platform/text/CharsetDetector.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

TEST(CharsetDetector, FindsTheCharsetADocumentDeclares) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {R"x(<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">)x", "utf-8"},
        {R"x(<meta charset="Shift_JIS">)x", "shift_jis"},
        {"<meta charset=koi8-r>", "koi8-r"},
        {"<meta\n  charset = 'windows-1250' >", "windows-1250"},
        // Latin-1 and ASCII labels are read as Windows-1252, as browsers do.
        {R"x(<meta http-equiv="content-type" content="text/html; charset=ISO-8859-1">)x",
         "windows-1252"},
        {R"x(<meta charset="us-ascii">)x", "windows-1252"},
        // A UTF-16 label in single-byte markup is a leftover, not believed.
        {R"x(<meta charset="utf-16">)x", std::nullopt},
        {R"x(<meta name="description" content="charset">)x", std::nullopt},
        {"<title>charset=utf-8</title>", std::nullopt},
        {std::string(5000, ' ') + "<meta charset=\"koi8-r\">", std::nullopt}, // too far in
    };
    for (const auto& [document, expected] : cases)
        EXPECT_EQ(CharsetDetector::declaredCharset(document), expected) << document;
}

TEST(CharsetDetector, DecodesByMarkThenUtf8ThenDeclarationThenDetection) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xEF\xBB\xBF"
         "caf\xC3\xA9",
         "café"},
        {std::string("\xFF\xFE"
                     "c\0a\0f\0\xE9\0",
                     10),
         "café"},
        {std::string("\xFE\xFF\0c\0a\0f\0\xE9", 10), "café"},
        // Valid UTF-8 is UTF-8, whatever the markup says.
        {"<meta charset=\"windows-1252\">caf\xC3\xA9", "<meta charset=\"windows-1252\">café"},
        // Bytes 0x80-0x9F under a Latin-1 label are Windows-1252's signs.
        {"<meta charset=\"iso-8859-1\">\x80 \x93quoted\x94 caf\xE9",
         "<meta charset=\"iso-8859-1\">€ “quoted” café"},
        {"<meta charset=\"koi8-r\">\xF0\xD2\xC9\xD7\xC5\xD4", "<meta charset=\"koi8-r\">Привет"},
        // An unknown label, or none, leaves it to detection.
        {"<meta charset=\"no-such-charset\">Caf\xE9 cr\xE8me br\xFBl\xE9"
         "e",
         "<meta charset=\"no-such-charset\">Café crème brûlée"},
    };
    for (const auto& [bytes, expected] : cases)
        EXPECT_EQ(CharsetDetector::decode(bytes), expected) << bytes;
}

TEST(CharsetDetector, ConvertsFromNamedCharsetsAndRefusesUnknownOnes) {
    EXPECT_EQ(CharsetDetector::convert("\x82\xA0", "shift_jis"), "あ");
    EXPECT_EQ(CharsetDetector::convert("", "windows-1252"), "");
    EXPECT_FALSE(CharsetDetector::convert("abc", "no-such-charset"));
    // Bytes that fit no character of the charset become U+FFFD.
    EXPECT_EQ(CharsetDetector::convert("a\x82", "shift_jis"), "a\xEF\xBF\xBD");
    // A long text that grows more than half when converted.
    const std::string thai(100000, '\xA1');
    auto converted = CharsetDetector::convert(thai, "windows-874");
    ASSERT_TRUE(converted);
    EXPECT_EQ(converted->size(), 300000u);
}
