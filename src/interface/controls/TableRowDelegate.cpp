#include "interface/controls/TableRowDelegate.h"

#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionViewItem>
#include <QWidget>

void TableRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    // The list's style has painted the row's background and selection.

    QWidget* view = viewForRow ? viewForRow(index.row()) : nullptr;
    if (!view)
        return;
    if (view->size() != option.rect.size())
        view->resize(option.rect.size());
    // The builder may have changed what the row's texts need (an open
    // count's width): lay the row out again.
    if (view->layout()) {
        view->layout()->invalidate();
        view->layout()->activate();
    }
    // Rendered into an image first: rendering a widget straight into the
    // painter of another widget's paint event picks up that widget's offset
    // in its window. Transparent, so the selection band shows through.
    const qreal scale = painter->device()->devicePixelRatioF();
    QPixmap image(option.rect.size() * scale);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    view->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    painter->drawPixmap(option.rect.topLeft(), image);
}

QSize TableRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return QSize(option.rect.width(), rowHeight);
}
