/*
 * Joins a StyledText's runs into one QString with a format range per run and lays it out with
 * QTextLayout, either as one line of unbounded width or wrapped at a given width. The one-line
 * width is cached in natural: singleLine() fills it and setFont() clears it. drawLine() shortens
 * an over-long text by a binary search over grapheme boundaries, laying out each kept prefix again
 * with an ellipsis.
 */
#include "interface/controls/StyledTextLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

const QString ellipsis = QStringLiteral("\u2026");

QTextOption paragraphOption(bool wrap) {
    QTextOption option;
    // The paragraph's direction follows its first strong character.
    option.setTextDirection(Qt::LayoutDirectionAuto);
    option.setWrapMode(wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    return option;
}

// Whether a character's joining type lets it join the character after it
// (or, with before, the one before it); marks that do not join are looked past.
QChar::JoiningType joiningOf(const QString& text, qsizetype at, int step) {
    // Walks by step, which is -1 backward or +1 forward, past transparent characters such as
    // combining marks; running off either end counts as no joining.
    for (; at >= 0 && at < text.size(); at += step) {
        const QChar::JoiningType type = text.at(at).joiningType();
        if (type != QChar::Joining_Transparent)
            return type;
    }
    return QChar::Joining_None;
}

bool joinsAcross(const QString& text, qsizetype boundary) {
    const QChar::JoiningType before = joiningOf(text, boundary - 1, -1);
    const QChar::JoiningType after = joiningOf(text, boundary, 1);
    // A join needs the left character to join forward (dual, left or causing) and the right one to
    // join backward (dual, right or causing).
    const bool joinsForward = before == QChar::Joining_Dual || before == QChar::Joining_Left ||
                              before == QChar::Joining_Causing;
    const bool joinsBack = after == QChar::Joining_Dual || after == QChar::Joining_Right ||
                           after == QChar::Joining_Causing;
    return joinsForward && joinsBack;
}

} // namespace

StyledTextLayout::StyledTextLayout(const StyledText& text, const QFont& textFont)
    : styled(text), font(textFont) {
    // Shaping stops at a change of style; where two letters of a joining
    // script meet there, a zero-width joiner on each side keeps their joined
    // forms.
    const QChar joiner(0x200D);
    for (const StyledText::Run& run : styled.runs()) {
        const QString piece = QString::fromStdString(run.text);
        // The test runs on the text as it will read, with the boundary at the end of what is
        // already there; the first run never gets a joiner.
        const bool join = !plain.isEmpty() && joinsAcross(plain + piece, plain.size());
        if (join) {
            plain += joiner;
            formats.back().length += 1;
        }
        QTextLayout::FormatRange range;
        // start is taken before the second joiner is added, so that joiner belongs to this run:
        // after "ab", a run "cd" gives the previous run one more character and this one start 3
        // and length 3.
        range.start = static_cast<int>(plain.size());
        if (join)
            plain += joiner;
        plain += piece;
        range.length = static_cast<int>(plain.size()) - range.start;
        range.format.setFont(run.style.font());
        if (run.style.background())
            range.format.setBackground(*run.style.background());
        formats.push_back(range);
    }
}

void StyledTextLayout::setFont(const QFont& textFont) {
    font = textFont;
    // Only the cached width depends on this font; the runs' own fonts stay in the formats.
    natural.reset();
}

std::unique_ptr<QTextLayout> StyledTextLayout::layOut(const QString& text,
                                                      const QList<QTextLayout::FormatRange>& ranges,
                                                      std::optional<qreal> width) const {
    auto layout = std::make_unique<QTextLayout>(text, font);
    layout->setTextOption(paragraphOption(width.has_value()));
    layout->setFormats(ranges);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    qreal y = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        if (width)
            line.setLineWidth(*width);
        else
            line.setNumColumns(static_cast<int>(text.size()) + 1);
        line.setPosition(QPointF(0, y));
        y += line.height();
        if (!width)
            break;
    }
    layout->endLayout();
    return layout;
}

std::unique_ptr<QTextLayout> StyledTextLayout::singleLine() const {
    auto layout = layOut(plain, formats, std::nullopt);
    // An empty layout gives a width of 0.
    natural = layout->lineCount() ? layout->lineAt(0).naturalTextWidth() : 0;
    return layout;
}

qreal StyledTextLayout::naturalWidth() const {
    if (!natural)
        singleLine();
    return *natural;
}

int StyledTextLayout::lineHeight() const {
    qreal height = QFontMetricsF(font).height();
    for (const StyledText::Run& run : styled.runs())
        height = std::max(height, QFontMetricsF(run.style.font()).height());
    return static_cast<int>(std::ceil(height));
}

int StyledTextLayout::heightForWidth(int width) const {
    auto layout = layOut(plain, formats, static_cast<qreal>(width));
    // The result is at least one line tall, even for an empty text.
    return std::max(lineHeight(), static_cast<int>(std::ceil(layout->boundingRect().height())));
}

void StyledTextLayout::drawWrapped(QPainter* painter, const QRectF& area,
                                   const QColor& color) const {
    if (plain.isEmpty())
        return;
    painter->setPen(color);
    auto layout = layOut(plain, formats, area.width());
    layout->draw(painter, area.topLeft());
}

void StyledTextLayout::drawLine(QPainter* painter, const QRectF& area, Qt::Alignment alignment,
                                const QColor& color) const {
    if (plain.isEmpty())
        return;
    auto layout = singleLine();
    if (*natural > area.width()) {
        // Too long: keep the longest run of whole characters that fits with
        // an ellipsis after it, laid out again as one paragraph.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, plain);
        std::vector<int> bounds;
        // Collects each grapheme end after 0; the last one is the text's length, so bounds lists
        // the possible prefix lengths in order.
        for (qsizetype at = characters.toNextBoundary(); at > 0; at = characters.toNextBoundary())
            bounds.push_back(static_cast<int>(at));
        auto cut = [&](int length) {
            QList<QTextLayout::FormatRange> kept;
            for (QTextLayout::FormatRange range : formats) {
                // Ranges come in text order, so the first one starting at or past the cut ends the
                // loop, and a range that crosses the cut is shortened to end there.
                if (range.start >= length)
                    break;
                range.length = std::min(range.length, length - range.start);
                kept.push_back(range);
            }
            // The ellipsis takes the style of the character before it.
            if (!kept.isEmpty())
                kept.back().length += static_cast<int>(ellipsis.size());
            return layOut(plain.left(length) + ellipsis, kept, std::nullopt);
        };
        std::size_t low = 0, high = bounds.size(); // bounds[low - 1] fits
        std::unique_ptr<QTextLayout> best = cut(0);
        while (low < high) {
            // mid rounds up, so low = mid always moves forward; with 10 graphemes the first try
            // keeps 5, then 8 or 2, and cut(0), a lone ellipsis, stays when nothing fits.
            const std::size_t mid = (low + high + 1) / 2;
            auto candidate = cut(bounds[mid - 1]);
            if (candidate->lineAt(0).naturalTextWidth() <= area.width()) {
                low = mid;
                best = std::move(candidate);
            } else {
                high = mid - 1;
            }
        }
        layout = std::move(best);
    }
    const QTextLine line = layout->lineAt(0);
    const qreal width = line.naturalTextWidth();
    qreal x = area.left();
    // Only right and centre move x, and never to the left of area, so a text wider than area
    // starts at its left edge.
    if (alignment & Qt::AlignRight)
        x += std::max<qreal>(0, area.width() - width);
    else if (alignment & Qt::AlignHCenter)
        x += std::max<qreal>(0, area.width() - width) / 2;
    const qreal y = area.top() + (area.height() - line.height()) / 2;
    painter->save();
    painter->setPen(color);
    // The clip keeps a lone ellipsis wider than area, or a line taller than it, from painting
    // outside it.
    painter->setClipRect(area, Qt::IntersectClip);
    // A right-to-left line sits at the right of its line box: move its text
    // to x whatever the direction.
    layout->draw(painter, QPointF(x - line.naturalTextRect().left(), y));
    painter->restore();
}
