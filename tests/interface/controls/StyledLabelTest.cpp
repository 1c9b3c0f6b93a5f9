// The styled label paints a text as one paragraph: styled runs change how
// characters look, never where they go.
#include "interface/controls/StyledLabel.h"
#include "platform/text/Text.h"
#include "platform/text/TextStyle.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

namespace {

QImage painted(StyledLabel& label) {
    QImage image(label.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    label.render(&image);
    return image;
}

int inkPixels(const QImage& image) {
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

// Pixels of a with no pixel of like grey in b at most one pixel to either side.
int differingPixels(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            bool like = false;
            for (int dx = -1; dx <= 1 && !like; ++dx)
                like = x + dx >= 0 && x + dx < b.width() &&
                       std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x + dx, y))) <= 96;
            differing += !like;
        }
    return differing;
}

// text with the characters at the given indexes (user-perceived characters)
// in their own run, styled as match.
StyledText withRuns(const std::string& text, const std::vector<std::size_t>& marked,
                    const TextStyle& plain, const TextStyle& match) {
    StyledText out;
    const std::vector<std::size_t> bounds = Text::characterBoundaries(text);
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const bool isMarked = std::find(marked.begin(), marked.end(), i) != marked.end();
        out.append(StyledText(text.substr(bounds[i], bounds[i + 1] - bounds[i]),
                              isMarked ? match : plain));
    }
    return out;
}

} // namespace

// A highlight whose background cannot be seen must leave every pixel where
// the plain text has it: right-to-left words keep their order and Arabic
// letters stay joined across the highlight's edges.
TEST(StyledLabelTest, HighlightedRunsKeepTheParagraphsOrderAndShaping) {
    const QFont font = TextStyle::systemFont(18);
    const TextStyle plain(font);
    const TextStyle invisible(font, QColor(0, 0, 0, 0));
    struct Case {
        const char* text;
        std::vector<std::size_t> marked;
    };
    const Case cases[] = {
        {"\u05E2\u05D9\u05EA\u05D5\u05DF \u05D4\u05D1\u05D5\u05E7\u05E8", {6, 8, 9}}, // Hebrew
        {"\u0627\u0644\u0623\u062E\u0628\u0627\u0631 \u0627\u0644\u064A\u0648\u0645", {2, 3, 9}},
        {"Docs: \u05E2\u05D9\u05EA\u05D5\u05DF 2024 news", {0, 7, 13, 16}}, // mixed
        {"\u05E2\u05D9\u05EA\u05D5\u05DF https://example.com/a", {1, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        StyledLabel label;
        label.resize(420, 30);
        label.setAttributedStringValue(StyledText(c.text, plain));
        const QImage whole = painted(label);
        label.setAttributedStringValue(withRuns(c.text, c.marked, plain, invisible));
        ASSERT_GT(label.attributedStringValue().runs().size(), 2u);
        // Joiners at the runs' edges may move glyphs by a fraction of a
        // pixel; a word out of place or an unjoined letter moves many.
        const QImage highlighted = painted(label);
        EXPECT_LT(differingPixels(highlighted, whole), inkPixels(whole) / 5);
    }
}

// A text longer than the field ends in an ellipsis inside the field, also
// when highlighted runs fall on both sides of the cut.
TEST(StyledLabelTest, LongTextIsCutWithinTheField) {
    const TextStyle plain(TextStyle::systemFont(18));
    const TextStyle match(TextStyle::boldSystemFont(18), QColor(255, 255, 0));
    StyledLabel label;
    label.resize(200, 30);
    label.setAttributedStringValue(
        withRuns("\u05E2\u05D9\u05EA\u05D5\u05DF \u05D4\u05D1\u05D5\u05E7\u05E8 \u05D5\u05D4\u05E2"
                 "\u05E8\u05D1 \u05D1\u05DB\u05DC \u05D9\u05D5\u05DD",
                 {0, 7, 20}, plain, match));
    EXPECT_GT(label.sizeHint().width(), 200);
    const QImage image = painted(label);
    // Some yellow (the first highlighted letter, which is kept) and ink in the field.
    int yellow = 0, ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            yellow += c == QColor(255, 255, 0);
            ink += c.lightness() < 100;
        }
    EXPECT_GT(yellow, 0);
    EXPECT_GT(ink, 0);
}

// With word wrap the field grows to as many lines as its width needs, so the
// end of a long unbroken text is drawn.
TEST(StyledLabelTest, WrappedTextTakesTheLinesItNeeds) {
    const TextStyle plain(TextStyle::systemFont(14));
    const TextStyle mark(TextStyle::systemFont(14), QColor(0, 0, 255));
    StyledLabel label;
    label.setWordWrap(true);
    StyledText text(std::string(200, 'a'), plain);
    text.append(StyledText("[?]", mark));
    label.setAttributedStringValue(text);
    const int oneLine = label.minimumSizeHint().height();
    EXPECT_TRUE(label.hasHeightForWidth());
    const int height = label.heightForWidth(300);
    EXPECT_GE(height, 3 * oneLine);
    label.resize(300, height);
    const QImage image = painted(label);
    int blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            blue += image.pixelColor(x, y) == QColor(0, 0, 255);
    EXPECT_GT(blue, 0);
}
