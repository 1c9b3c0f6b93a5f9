#pragma once

#include "interface/controls/StyledTextLayout.h"
#include "platform/text/StyledText.h"

#include <QColor>
#include <QWidget>

#include <optional>
#include <string>

// A text field of a row or a window: shows a styled text (each run in its own
// font and background) or a plain text in the field's font. The text is laid
// out as one paragraph, so bidirectional order and shaping are the same with
// or without styled runs. One line cut with an ellipsis where it does not fit,
// or, with word wrap, as many lines as the text needs. The text colour is the
// field's own.
class StyledLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)
    Q_PROPERTY(bool wordWrap READ wordWrap WRITE setWordWrap)

public:
    explicit StyledLabel(QWidget* parent = nullptr);
    ~StyledLabel() override;

    void setAttributedStringValue(StyledText text);
    void setStringValue(const std::string& text);
    const StyledText& attributedStringValue() const { return styled; }
    std::string stringValue() const { return styled.string(); }

    void setTextColor(const QColor& color);
    QColor textColor() const;

    // Horizontal placement of a text shorter than the field, whatever the
    // text's direction; left by default.
    Qt::Alignment alignment() const { return align; }
    void setAlignment(Qt::Alignment alignment);

    // Breaks the text into lines at the field's width (between words, or
    // anywhere in a word longer than a line) instead of eliding it.
    bool wordWrap() const { return wrap; }
    void setWordWrap(bool on);

    // The width of the whole text on one line.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return wrap; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void textChanged();

    StyledText styled;
    StyledTextLayout laidOut;
    std::optional<QColor> color;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool wrap = false;
};
