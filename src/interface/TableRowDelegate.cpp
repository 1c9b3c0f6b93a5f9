/*
 * Paints each row as a rounded selection band with the row's own widget from viewForRow drawn over
 * it, and gives every row the fixed rowHeight.
 */
#include "interface/TableRowDelegate.h"

#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionViewItem>
#include <QWidget>

void TableRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // Saved and restored around the band, so the antialiasing hint does not carry into the
    // widget's drawing.
    painter->save();
    if (option.state & QStyle::State_Selected) {
        // A soft rounded band, so the row's own text colours stay readable.
        QColor band = option.palette.color(QPalette::Highlight);
        // A stronger band (alpha 0.22) when the row has focus or the view is active, a fainter one
        // (0.14) otherwise.
        band.setAlphaF(option.state & QStyle::State_HasFocus || option.state & QStyle::State_Active
                           ? 0.22f
                           : 0.14f);
        QPainterPath path;
        // Inset 4 pixels at the sides and 2 at top and bottom, with 7-pixel corners.
        path.addRoundedRect(QRectF(option.rect).adjusted(4, 2, -4, -2), 7, 7);
        painter->setRenderHint(QPainter::Antialiasing);
        painter->fillPath(path, band);
    }
    painter->restore();

    QWidget* view = viewForRow ? viewForRow(index.row()) : nullptr;
    if (!view)
        return;
    // Sized and laid out before drawing, so its children sit where this row's rect needs them.
    if (view->size() != option.rect.size())
        view->resize(option.rect.size());
    if (view->layout())
        view->layout()->activate();
    // Drawn without the view's own background, over the selection band.
    view->render(painter, option.rect.topLeft(), QRegion(), QWidget::DrawChildren);
}

QSize TableRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), rowHeight);
}
