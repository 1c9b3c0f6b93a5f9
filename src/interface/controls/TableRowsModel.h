#pragma once

#include <QAbstractTableModel>

#include <functional>

// The rows of a one-column view-based list: only their number comes from the
// owner; each row's look is a view that the row delegate paints.
class TableRowsModel : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit TableRowsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    std::function<int()> numberOfRows;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // Announces that every row may have changed.
    void reload();
};
