#include "interface/search/JumpTableCellView.h"

#include "interface/controls/StyledTextLayout.h"

#include <QImage>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

// The row's measures: margins around its content, the gap between the
// texts and the side column, the heights of the text lines.
constexpr int horizontalMargin = 18;
constexpr int verticalMargin = 6;
constexpr int columnGap = 12;
constexpr int nameHeight = 25;
constexpr int lineGap = 1;
constexpr int urlHeight = 17;
constexpr int opensTop = 5;
constexpr int opensHeight = 15;
constexpr int iconGap = 4;

QFont opensFontOf(const QFont& font) {
    // The open count is a quiet remark beside the row.
    QFont small = font;
    small.setPixelSize(11);
    return small;
}

StyledTextLayout opensLayout(const JumpTableCellView& cell) {
    const QFont small = opensFontOf(cell.font);
    return StyledTextLayout(StyledText(cell.opensText, TextStyle(small)), small);
}

} // namespace

int JumpTableCellView::opensWidth() const {
    if (opensText.empty())
        return 0;
    return static_cast<int>(std::ceil(opensLayout(*this).naturalWidth()));
}

JumpTableCellView::Geometry JumpTableCellView::layout(const QRect& rect,
                                                      Qt::LayoutDirection direction) const {
    const QRect content =
        rect.adjusted(horizontalMargin, verticalMargin, -horizontalMargin, -verticalMargin);
    // The stack keeps its room whether or not it shows its icons, so the
    // open count above it stays in one place.
    int stackWidth = 0, stackHeight = 0;
    if (memoryIcon) {
        stackWidth = stackHeight = memoryIconSize;
    } else if (iconPlaces > 0) {
        stackWidth = iconPlaces * iconSize + (iconPlaces - 1) * iconGap;
        stackHeight = iconSize;
    }
    const int sideWidth = std::max(opensWidth(), stackWidth);
    const int textWidth = std::max(0, content.width() - columnGap - sideWidth);
    const int sideLeft = content.left() + textWidth + columnGap;

    Geometry at;
    at.name = QRect(content.left(), content.top(), textWidth, nameHeight);
    at.url = QRect(content.left(), content.top() + nameHeight + lineGap, textWidth, urlHeight);
    at.opens = QRect(sideLeft, content.top() + opensTop, opensWidth(), opensHeight);
    at.browserStack = QRect(sideLeft, content.bottom() + 1 - stackHeight, sideWidth, stackHeight);
    // The icons sit at the stack's end, in order.
    const int count = static_cast<int>(icons.size());
    const int size = memoryIcon ? memoryIconSize : iconSize;
    int x = at.browserStack.right() + 1 - count * size - std::max(0, count - 1) * iconGap;
    for (int i = 0; i < count; ++i, x += size + iconGap)
        at.icons.emplace_back(x, at.browserStack.top(), size, size);

    // A right-to-left desktop mirrors the row.
    auto mirror = [&](QRect& part) { part = QStyle::visualRect(direction, rect, part); };
    mirror(at.name);
    mirror(at.url);
    mirror(at.opens);
    mirror(at.browserStack);
    for (QRect& icon : at.icons)
        mirror(icon);
    return at;
}

void JumpTableCellView::paint(QPainter* painter, const QRect& rect,
                              Qt::LayoutDirection direction) const {
    const Geometry at = layout(rect, direction);
    // Texts begin at the start of their places, whatever their own
    // direction: the left, or the right on a right-to-left desktop.
    const Qt::Alignment start =
        (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    StyledTextLayout(nameText, font).drawLine(painter, at.name, start, textColor);
    StyledTextLayout(urlText, font).drawLine(painter, at.url, start, urlTextColor);
    if (!opensText.empty())
        opensLayout(*this).drawLine(painter, at.opens, Qt::AlignRight | Qt::AlignVCenter,
                                    opensTextColor);
    if (!browserStackShown)
        return;
    const qreal scale = painter->device()->devicePixelRatioF();
    painter->save();
    // An icon stays within the stack.
    painter->setClipRect(at.browserStack, Qt::IntersectClip);
    for (std::size_t i = 0; i < icons.size() && i < at.icons.size(); ++i) {
        QPixmap icon = icons[i];
        if (icon.isNull())
            continue;
        // Drawn pixel for pixel: an image of another size is scaled smoothly first.
        const QSize pixels = at.icons[i].size() * scale;
        if (icon.size() != pixels)
            icon = QPixmap::fromImage(
                icon.toImage().scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        icon.setDevicePixelRatio(scale);
        painter->drawPixmap(at.icons[i].topLeft(), icon);
    }
    painter->restore();
}
