#pragma once

#include "platform/text/StyledText.h"

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>

#include <string>
#include <vector>

class QPainter;

// One row of the search window as the list paints it: a title line above a
// URL line, and beside them the open count above the source icons (or the
// icon of the application that opens a remembered URL). A value the row
// delegate fills from the list's model for each paint; it lays the row out
// and paints it, mirrored for a right-to-left desktop.
class JumpTableCellView {
public:
    static constexpr int rowHeight = 56;
    static constexpr int iconSize = 16;
    static constexpr int memoryIconSize = 24;

    // Where the parts of a row go in rect, for a side column (open count over
    // icons) that is sideWidth wide.
    struct Geometry {
        QRect name, url, opens, browserStack;
        // The places of the icons of the stack, in order from its start.
        std::vector<QRect> icons;
    };

    // The row's texts: the title (or a remembered URL) and the URL (or the
    // time it was remembered).
    StyledText nameText;
    StyledText urlText;
    // The row's own font, which the texts' styles override; the open count
    // is a smaller size of it.
    QFont font;
    QColor textColor;
    QColor urlTextColor;
    // The open count; empty: none is shown.
    std::string opensText;
    QColor opensTextColor;
    // The icons of the stack beside the URL, in order, and the room the
    // stack keeps when it shows none of them (icons of that size).
    std::vector<QPixmap> icons;
    int iconPlaces = 0;
    bool browserStackShown = false;
    // The stack holds the application's icon instead of source icons.
    bool memoryIcon = false;

    // The width of the open count; 0 without one.
    int opensWidth() const;
    Geometry layout(const QRect& rect, Qt::LayoutDirection direction) const;
    // Paints the texts and icons over the row's background in rect.
    void paint(QPainter* painter, const QRect& rect, Qt::LayoutDirection direction) const;
};
