// The editor's text view: text kept exactly, its wide accent-coloured caret,
// and switching line wrapping.
#include "interface/editor/PrefsTextView.h"
#include "interface/controls/LineWrapping.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>

#include <optional>
#include <vector>

namespace {

const QColor accent(255, 0, 255);

// A shown, focused view with a recognisable accent colour.
struct ShownView {
    ShownView() {
        QPalette palette = view.palette();
        palette.setColor(QPalette::Highlight, accent);
        palette.setColor(QPalette::Base, Qt::white);
        palette.setColor(QPalette::Text, Qt::black);
        view.setPalette(palette);
        view.resize(300, 200);
        view.show();
        view.activateWindow();
        view.setFocus();
        EXPECT_TRUE(TestSupport::runUntil([&] { return view.hasFocus(); }));
    }
    // How many pixel columns around the caret's place, on its middle row, are
    // the accent on screen. The window's backing store is what the screen
    // shows: a part that was never repainted still holds its old pixels.
    int accentColumns(const QRectF& caret) {
        const QPoint origin = view.viewport()->mapTo(&view, QPoint(0, 0));
        const QImage image = view.screen()->grabWindow(view.winId()).toImage();
        const int y = origin.y() + static_cast<int>(caret.center().y());
        int count = 0;
        for (int x = static_cast<int>(caret.left()) - 2; x <= static_cast<int>(caret.right()) + 2;
             ++x) {
            const int at = origin.x() + x;
            if (at >= 0 && at < image.width() && QColor(image.pixel(at, y)) == accent)
                ++count;
        }
        return count;
    }
    // Waits until the screen shows count accent columns at caret.
    bool shows(const QRectF& caret, int count) {
        return TestSupport::runUntil([&] { return accentColumns(caret) == count; },
                                     std::chrono::seconds(2));
    }
    PrefsTextView view;
};

} // namespace

TEST(PrefsTextView, GivesBackExactlyTheTextItWasGiven) {
    const std::vector<QString> texts = {
        "",
        "Title,https://a.example/",
        "a,https://a/\nb,https://b/\n",
        "a,https://a/\r\nb,https://b/\r\n",
        "old mac\rline ends\r",
        "para\u2029graph and line\u2028separators",
        "no-break\u00a0space and narrow\u202fone",
        "mixed\r\nends\nhere\r\u2029and\u2028\n\n",
        "\n\n\r\n",
        "nonchars \uFDD0 and \uFDD1 too",
    };
    PrefsTextView view;
    for (const QString& text : texts) {
        view.setText(text);
        EXPECT_EQ(view.text(), text) << text.toStdString();
        EXPECT_EQ(view.string(), text.toStdString());
    }
    view.setString("café,https://c/\r\n");
    EXPECT_EQ(view.string(), "café,https://c/\r\n");
}

TEST(PrefsTextView, TypedTextJoinsTheKeptLineEnds) {
    ShownView shown;
    PrefsTextView& view = shown.view;
    view.setText("a,https://a/\r\nb,https://b/");
    view.moveCursor(QTextCursor::End);
    QTest::keyClicks(&view, "x");
    QTest::keyClick(&view, Qt::Key_Return);
    QTest::keyClicks(&view, "c,https://c/");
    EXPECT_EQ(view.text(), "a,https://a/\r\nb,https://b/x\nc,https://c/");
    // Joining two lines removes the separator between them.
    view.moveCursor(QTextCursor::Start);
    view.moveCursor(QTextCursor::EndOfLine);
    QTest::keyClick(&view, Qt::Key_Delete);
    EXPECT_EQ(view.text().left(16), "a,https://a/b,ht");
}

namespace {

// Replaces the view's text with these parts, given one at a time.
void replaceWithParts(PrefsTextView& view, const std::vector<QString>& parts) {
    std::size_t next = 0;
    view.replaceText([&]() -> std::optional<QString> {
        if (next == parts.size())
            return std::nullopt;
        return parts[next++];
    });
}

} // namespace

TEST(PrefsTextView, ReplacingWithPartsIsOneStepThatUndoesExactly) {
    PrefsTextView view;
    const QString before = "a,https://a/\r\nb,https://b/\rc";
    view.setText(before);
    // Parts join where they meet, also inside a line; an empty one adds nothing.
    replaceWithParts(view, {"x,https://x/\ny,ht", "", "tps://y/\n", "z"});
    EXPECT_EQ(view.text(), "x,https://x/\ny,https://y/\nz");
    EXPECT_TRUE(view.document()->isModified());
    view.undo();
    EXPECT_EQ(view.text(), before);
    EXPECT_FALSE(view.document()->isUndoAvailable());
    view.redo();
    EXPECT_EQ(view.text(), "x,https://x/\ny,https://y/\nz");
    replaceWithParts(view, {});
    EXPECT_EQ(view.text(), "");
}

TEST(PrefsTextView, DrawsAWideAccentCaretAndLeavesNoTrail) {
    QApplication::setCursorFlashTime(200);
    ShownView shown;
    PrefsTextView& view = shown.view;
    EXPECT_EQ(view.caretSize, 1.0);
    view.setText("first line\nsecond, a longer line");
    view.moveCursor(QTextCursor::End);
    ASSERT_TRUE(TestSupport::runUntil([&] { return view.isCaretVisible(); }));
    const QRectF atEnd = view.caretRect();
    EXPECT_DOUBLE_EQ(atEnd.width(), 3.0);
    EXPECT_EQ(view.cursorRect().left() - 1, atEnd.left());
    EXPECT_TRUE(shown.shows(atEnd, 3));

    // Moved: drawn at the new place, nothing left at the old one.
    view.moveCursor(QTextCursor::Start);
    EXPECT_TRUE(shown.shows(atEnd, 0));
    EXPECT_TRUE(shown.shows(view.caretRect(), 3));

    // Blinking off erases it whole; on again, it is whole again.
    EXPECT_TRUE(shown.shows(view.caretRect(), 0));
    EXPECT_TRUE(shown.shows(view.caretRect(), 3));
    // A selection shows no caret.
    view.selectAll();
    ASSERT_FALSE(TestSupport::runUntil([&] { return view.isCaretVisible(); },
                                       std::chrono::milliseconds(500)));
    QApplication::setCursorFlashTime(1000);
}

TEST(LineWrapping, SwitchesBothWaysAndLeavesAViewInTheAskedStateAlone) {
    const QString longLine = QString("word ").repeated(200);
    PrefsTextView plain;
    plain.resize(200, 120);
    plain.setPlainText(longLine);
    plain.show();
    QTextEdit rich;
    rich.resize(200, 120);
    rich.setPlainText(longLine);
    rich.show();
    ASSERT_TRUE(TestSupport::runUntil([&] { return plain.isVisible() && rich.isVisible(); }));

    setLineWrapping(plain, false);
    setLineWrapping(rich, false);
    QApplication::processEvents();
    EXPECT_EQ(plain.lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(plain.horizontalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    EXPECT_EQ(plain.document()->firstBlock().layout()->lineCount(), 1);
    EXPECT_GT(plain.horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(rich.lineWrapMode(), QTextEdit::NoWrap);
    EXPECT_GT(rich.horizontalScrollBar()->maximum(), 0);

    setLineWrapping(plain, true);
    setLineWrapping(rich, true);
    QApplication::processEvents();
    EXPECT_EQ(plain.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(plain.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_GT(plain.document()->firstBlock().layout()->lineCount(), 1);
    EXPECT_EQ(rich.lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_EQ(rich.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(rich.horizontalScrollBar()->maximum(), 0);

    // Asked for the state it has, the view keeps everything as it is.
    plain.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setLineWrapping(plain, true);
    EXPECT_EQ(plain.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(plain.lineWrapMode(), QPlainTextEdit::WidgetWidth);
    rich.setLineWrapMode(QTextEdit::FixedColumnWidth); // wrapping, in another way
    setLineWrapping(rich, true);
    EXPECT_EQ(rich.lineWrapMode(), QTextEdit::FixedColumnWidth);
}
