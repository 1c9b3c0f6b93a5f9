#pragma once

#include "platform/text/StyledText.h"

#include <QColor>
#include <QFont>
#include <QTextLayout>

#include <memory>
#include <optional>

class QPainter;
class QRectF;

// A styled text (each run in its own font and background) laid out as one
// paragraph, so bidirectional order and shaping are the same with or without
// styled runs: drawn on one line cut with an ellipsis where it does not fit,
// or broken into as many lines as a width needs. What a text field of a row
// or a window paints.
class StyledTextLayout {
public:
    StyledTextLayout() = default;
    // font: the text's own font, which the runs' styles override.
    StyledTextLayout(const StyledText& text, const QFont& font);

    bool isEmpty() const { return plain.isEmpty(); }
    void setFont(const QFont& font);

    // The width of the whole text on one line.
    qreal naturalWidth() const;
    // The height of one line in the tallest of the text's fonts.
    int lineHeight() const;
    // The height of the text broken into lines of width.
    int heightForWidth(int width) const;

    // Draws the text in colour on one line within area (an ellipsis ends a
    // text that does not fit), placed by alignment whatever the text's
    // direction, vertically centred.
    void drawLine(QPainter* painter, const QRectF& area, Qt::Alignment alignment,
                  const QColor& color) const;
    // Draws the text in colour in lines of area's width from its top.
    void drawWrapped(QPainter* painter, const QRectF& area, const QColor& color) const;

private:
    // The text laid out as one line of unbounded width, or in lines of width.
    std::unique_ptr<QTextLayout> layOut(const QString& text,
                                        const QList<QTextLayout::FormatRange>& formats,
                                        std::optional<qreal> width) const;
    std::unique_ptr<QTextLayout> singleLine() const;

    StyledText styled;
    QFont font;
    // The styled text as one string with a format per run.
    QString plain;
    QList<QTextLayout::FormatRange> formats;
    mutable std::optional<qreal> natural;
};
