#include "interface/editor/PrefsTextView.h"

#include "platform/runtime/HeapReserve.h"

#include <QAbstractUndoItem>
#include <QApplication>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>

#include <utility>
#include <vector>

namespace {

// About what the document takes for each character of lines a few dozen
// characters long: the text itself and each line's block and fragments.
constexpr std::size_t documentBytesPerCharacter = 6;

// How each paragraph of the document ended in the text that was set. A block
// keeps its kind as its user state; new blocks (typed or pasted) end in "\n".
enum SeparatorKind : int {
    LineFeed = -1,
    CarriageReturnLineFeed = 1,
    CarriageReturn,
    Paragraph,
    FrameStart,
    FrameEnd
};

// The characters that the text document turns into a paragraph break, each
// as its kind; 0 when c is none (or is the CR of a CR LF pair, handled there).
int separatorAt(const QString& text, qsizetype i) {
    switch (text.at(i).unicode()) {
    case u'\n':
        return LineFeed;
    case u'\r':
        return i + 1 < text.size() && text.at(i + 1) == u'\n' ? CarriageReturnLineFeed
                                                              : CarriageReturn;
    case 0x2029:
        return Paragraph;
    case 0xFDD0:
        return FrameStart;
    case 0xFDD1:
        return FrameEnd;
    default:
        return 0;
    }
}

QStringView separatorText(int kind) {
    switch (kind) {
    case CarriageReturnLineFeed:
        return u"\r\n";
    case CarriageReturn:
        return u"\r";
    case Paragraph:
        return u"\u2029";
    case FrameStart:
        return u"\uFDD0";
    case FrameEnd:
        return u"\uFDD1";
    default:
        return u"\n";
    }
}

// Puts back the line-end kinds that the blocks had before a replacement of
// the whole text, once undo has put back their text; a redo starts the new
// text with line feeds. The document keeps the kinds outside its undo history.
class LineEndKinds : public QAbstractUndoItem {
public:
    LineEndKinds(QTextDocument* doc, std::vector<int> blockKinds)
        : document(doc), kinds(std::move(blockKinds)) {}
    void undo() override { apply(kinds); }
    void redo() override { apply({}); }

private:
    void apply(const std::vector<int>& states) {
        std::size_t i = 0;
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next(), ++i)
            block.setUserState(i < states.size() ? states[i] : LineFeed);
    }
    QTextDocument* document;
    std::vector<int> kinds;
};

} // namespace

PrefsTextView::PrefsTextView(QWidget* parent) : QPlainTextEdit(parent) {
    // The view's own caret is not drawn; paintEvent draws the wide one.
    setCursorWidth(0);
    connect(&blinkTimer, &QTimer::timeout, this, &PrefsTextView::blink);
    auto moved = [this] {
        restartBlink();
        // The old caret may lie anywhere; the whole visible text is repainted.
        viewport()->update();
    };
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, moved);
    connect(this, &QPlainTextEdit::selectionChanged, this, moved);
}

QString PrefsTextView::text() const {
    QString out;
    const QTextDocument* doc = document();
    out.reserve(doc->characterCount());
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        out += block.text();
        if (block.next().isValid())
            out += separatorText(block.userState());
    }
    return out;
}

void PrefsTextView::setText(const QString& text) {
    // A long list is put in as a burst of small blocks: room for them is made
    // present first (nothing is made for a short one).
    HeapReserve room(documentBytesPerCharacter * static_cast<std::size_t>(text.size()));
    setPlainText(text);
    const bool onlyLineFeeds = !text.contains(u'\r') && !text.contains(QChar(0x2029)) &&
                               !text.contains(QChar(0xFDD0)) && !text.contains(QChar(0xFDD1));
    if (onlyLineFeeds)
        return;
    // The document ends a paragraph at each of these the same way; the kind
    // of each is kept on its block so that text() writes it back.
    QTextBlock block = document()->begin();
    for (qsizetype i = 0; i < text.size() && block.isValid(); ++i) {
        const int kind = separatorAt(text, i);
        if (kind == 0)
            continue;
        if (kind != LineFeed)
            block.setUserState(kind);
        if (kind == CarriageReturnLineFeed)
            ++i;
        block = block.next();
    }
}

void PrefsTextView::replaceText(const QString& text) {
    bool given = false;
    replaceText([&]() -> std::optional<QString> {
        if (std::exchange(given, true))
            return std::nullopt;
        return text;
    });
}

void PrefsTextView::replaceText(const std::function<std::optional<QString>()>& nextPart) {
    std::vector<int> kinds;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        kinds.push_back(block.userState());
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    // First in the step, so that its undo runs last, on the restored blocks.
    document()->appendUndoItem(new LineEndKinds(document(), std::move(kinds)));
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    while (auto part = nextPart())
        cursor.insertText(*part);
    cursor.endEditBlock();
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        block.setUserState(LineFeed);
    setTextCursor(cursor);
}

QRectF PrefsTextView::caretRect() const {
    const QRect point = cursorRect();
    return QRectF(point.left() - caretSize, point.top(), 1.0 + 2 * caretSize, point.height());
}

bool PrefsTextView::isCaretVisible() const {
    return caretOn && hasFocus() && !isReadOnly() && !textCursor().hasSelection();
}

void PrefsTextView::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    if (!isCaretVisible()) {
        drawnCaret = QRectF();
        return;
    }
    QPainter painter(viewport());
    drawnCaret = caretRect();
    painter.fillRect(drawnCaret, palette().color(QPalette::Active, QPalette::Highlight));
}

void PrefsTextView::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    restartBlink();
}

void PrefsTextView::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    blinkTimer.stop();
    updateCaret();
}

void PrefsTextView::restartBlink() {
    caretOn = true;
    const int flash = QApplication::cursorFlashTime();
    if (flash > 0 && hasFocus())
        blinkTimer.start(flash / 2);
    else
        blinkTimer.stop();
    updateCaret();
}

void PrefsTextView::blink() {
    caretOn = !caretOn;
    updateCaret();
}

void PrefsTextView::updateCaret() {
    // Both places, widened to whole pixels, so no column of the wide caret stays behind.
    viewport()->update(drawnCaret.toAlignedRect().adjusted(-1, 0, 1, 0));
    viewport()->update(caretRect().toAlignedRect().adjusted(-1, 0, 1, 0));
}
