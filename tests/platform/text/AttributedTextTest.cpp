#include "platform/text/AttributedText.h"
#include "platform/text/Text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct RichCase {
    std::string name;
    std::string data;
    std::optional<std::string> text;
};

void PrintTo(const RichCase& c, std::ostream* os) {
    *os << c.name;
}

class AttributedTextTable : public ::testing::TestWithParam<RichCase> {};

TEST_P(AttributedTextTable, GivesThePlainTextAReaderShows) {
    EXPECT_EQ(AttributedText::plainText(GetParam().data), GetParam().text);
}

// What a Cocoa-style editor writes for a paragraph with a hyperlink whose
// visible text is not a link itself.
const char* editorRtf =
    R"({\rtf1\ansi\ansicpg1252\cocoartf2709
\cocoatextscaling0\cocoaplatform0{\fonttbl\f0\fswiss\fcharset0 Helvetica;}
{\colortbl;\red255\green255\blue255;}
{\*\expandedcolortbl;;}
\pard\tx560\pardirnatural\partightenfactor0

\f0\fs24 \cf0 Read {\field{\*\fldinst{HYPERLINK "https://hidden.example/"}}{\fldrslt the docs}} at https://shown.example now\
Caf\'e9 \u8364\'80 costs\par
second line}
)";

INSTANTIATE_TEST_SUITE_P(
    Table, AttributedTextTable,
    ::testing::Values(
        RichCase{"editor", editorRtf,
                 "Read the docs at https://shown.example now\nCafé € costs\nsecond line"},
        RichCase{"escapes", R"({\rtf1 a\{b\}c\\d\~e\tab f\line g\emdash h})",
                 "a{b}c\\d\xC2\xA0"
                 "e\tf\ng\xE2\x80\x94h"},
        RichCase{"unicodeSkip", R"({\rtf1\uc2 x\u-10179\u-8704??y\uc0\u26085 z})",
                 "x\xF0\x9F\x98\x80y\xE6\x97\xA5z"},
        RichCase{"unknownStarredDestinationAndBin",
                 std::string(R"({\rtf1 a{\*\unknown secret}b{\pict\bin4 }{}x}c})"), "abc"},
        RichCase{"codePage1251", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}",
                 "\xD0\x9F\xD1\x80\xD0\xB8"},
        RichCase{"shiftJisPairsStayWhole", "{\\rtf1\\ansi\\ansicpg932 \\'93\\'fa\\'96\\'7b}",
                 "\xE6\x97\xA5\xE6\x9C\xAC"},
        RichCase{"cutOff", R"({\rtf1 {\b bold} tail \'4)", "bold tail "},
        RichCase{"textAfterTheDocumentIsIgnored", R"({\rtf1 in}out)", "in"},
        RichCase{"html",
                 "<!DOCTYPE html><html><head><title>T</title><style>p{}</style></head><body>"
                 "<p>One &amp; <a href=\"https://hidden.example\">two</a></p>"
                 "<div>www.shown.example<br>x&#233;&#x1F600;&bogus;</div>"
                 "<script>var s = '</p>';</script>  tail  </body></html>",
                 "One & two\nwww.shown.example\nxé\xF0\x9F\x98\x80&bogus;\ntail"},
        RichCase{"htmlFragment", "<b>bold</b>   and\n\n<i>more</i>", "bold and more"},
        RichCase{"plainTextIsNeither", "just text https://x.example", std::nullopt},
        RichCase{"empty", "", std::nullopt}),
    [](const auto& testCase) { return testCase.param.name; });

TEST(AttributedText, SurvivesAnyBytesAndGivesValidUtf8) {
    const std::string samples[] = {editorRtf, "<html><body><p>a &amp; b</p></body></html>"};
    std::mt19937 random(42);
    for (const std::string& sample : samples) {
        for (std::size_t cut = 0; cut <= sample.size(); ++cut) {
            auto text = AttributedText::plainText(sample.substr(0, cut));
            EXPECT_TRUE(!text || Text::isValidUtf8(*text));
        }
        for (int round = 0; round < 2000; ++round) {
            std::string data = sample;
            for (int k = 0; k < 8; ++k)
                data[random() % data.size()] = static_cast<char>(random());
            auto text = AttributedText::plainText(data);
            EXPECT_TRUE(!text || Text::isValidUtf8(*text));
        }
    }
    std::string deep = "{\\rtf1 " + std::string(100000, '{') + "x" + std::string(100000, '}');
    EXPECT_EQ(AttributedText::plainText(deep), "x");
}

} // namespace
