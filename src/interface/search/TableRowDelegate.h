#pragma once

#include "interface/search/JumpTableCellView.h"
#include "platform/text/TextStyle.h"

#include <QStyledItemDelegate>

#include <optional>

// Paints the rows of the search window's list straight from the model's
// roles (TableRowsModel): a list of any length costs only the rows on screen,
// and no widget stands behind a row. The texts' fonts are looked up once per
// search (reloadStyles), not at every paint.
class TableRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit TableRowDelegate(QObject* parent = nullptr);

    // Looks up the row texts' styles as the fonts installed now give them.
    void reloadStyles();

    // The row at index as view paints it; nullopt for no row.
    std::optional<JumpTableCellView> viewForRow(const QModelIndex& index,
                                                const QWidget* view) const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    struct RowStyles {
        TextStyle title, titleMatch, url, urlMatch;
        TextStyle memoryURL, memoryURLMatch, date;
    };
    RowStyles styles;
};
