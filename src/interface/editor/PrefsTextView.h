#pragma once

#include <QPlainTextEdit>
#include <QRectF>
#include <QString>
#include <QTimer>

#include <functional>
#include <optional>
#include <string>

// A plain-text view for text the user keeps in a file. Its caret is drawn
// caretSize wider on each side in the palette's accent (highlight) colour.
// text() gives back exactly the characters that setText() put in and the user
// typed: line ends (also CR LF, CR and U+2029), line separators (U+2028) and
// no-break spaces come out as they went in.
class PrefsTextView : public QPlainTextEdit {
    Q_OBJECT

public:
    explicit PrefsTextView(QWidget* parent = nullptr);

    // The extra width of the caret on each side, in device-independent pixels.
    double caretSize = 1.0;

    QString text() const;
    void setText(const QString& text);
    // Replaces the whole text as one step of the undo history, so that undo
    // brings back the text as it was, line ends included. Counts as an edit:
    // the document is modified afterwards.
    void replaceText(const QString& text);
    // The same with the new text given in parts, in order, taken from
    // nextPart, each inserted as it comes, until it gives none.
    void replaceText(const std::function<std::optional<QString>()>& nextPart);
    std::string string() const { return text().toStdString(); }
    void setString(const std::string& text) { setText(QString::fromStdString(text)); }

    // The caret as drawn, in viewport coordinates: the one-pixel insertion
    // point widened by caretSize on both sides.
    QRectF caretRect() const;
    // Whether the caret is drawn now (focused, no selection, blink on).
    bool isCaretVisible() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void restartBlink();
    void blink();
    void updateCaret();

    QTimer blinkTimer;
    bool caretOn = true;
    // Where the caret was last drawn, so that its pixels are repainted away.
    QRectF drawnCaret;
};
