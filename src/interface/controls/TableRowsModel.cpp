/*
 * Rows are counted by the numberOfRows callback, never below zero, and carry no data.
 */
#include "interface/controls/TableRowsModel.h"

int TableRowsModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() || !numberOfRows)
        return 0;
    return std::max(0, numberOfRows());
}

int TableRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 1;
}

QVariant TableRowsModel::data(const QModelIndex&, int) const {
    return {};
}

void TableRowsModel::reload() {
    // An empty reset makes attached views ask rowCount again.
    beginResetModel();
    endResetModel();
}
