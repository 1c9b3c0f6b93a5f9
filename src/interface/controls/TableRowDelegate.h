#pragma once

#include <QAbstractItemDelegate>

#include <functional>

// Paints each row of a view-based list by filling the one reusable row view
// for that row and rendering it in the row's place: a list of any length costs
// only the rows on screen.
class TableRowDelegate : public QAbstractItemDelegate {
    Q_OBJECT

public:
    explicit TableRowDelegate(QObject* parent = nullptr) : QAbstractItemDelegate(parent) {}

    // The view for a row, filled for it; nullptr paints an empty row.
    std::function<QWidget*(int row)> viewForRow;
    int rowHeight = 56;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
