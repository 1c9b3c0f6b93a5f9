#pragma once

#include "platform/text/StyledText.h"

#include <QColor>
#include <QWidget>

#include <optional>
#include <string>

// A one-line text field of a row: shows a styled text (each run in its own
// font and background) or a plain text in the field's font, cut with an
// ellipsis where it does not fit. The text colour is the field's own.
class StyledLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(Qt::Alignment alignment READ alignment WRITE setAlignment)

public:
    explicit StyledLabel(QWidget* parent = nullptr);

    void setAttributedStringValue(StyledText text);
    void setStringValue(const std::string& text);
    const StyledText& attributedStringValue() const { return styled; }
    std::string stringValue() const { return styled.string(); }

    void setTextColor(const QColor& color);
    QColor textColor() const;

    // Horizontal placement of a text shorter than the field; left by default.
    Qt::Alignment alignment() const { return align; }
    void setAlignment(Qt::Alignment alignment);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    StyledText styled;
    std::optional<QColor> color;
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
};
