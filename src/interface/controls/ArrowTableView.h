#pragma once

#include "interface/controls/ArrowKeyActions.h"

#include <QPointer>
#include <QString>
#include <QTableView>

#include <functional>
#include <map>

class QAbstractItemModel;
class TableRowDelegate;

// The search window's result list: a one-column table that turns the arrow
// keys, Return, Control-Return, Backspace and Control-C into calls of closures
// its owner sets. The rows come from the owner's model; they are painted by the
// item delegate from one reusable view per identifier, so the list costs
// nothing per row that is not on screen. The selected row index stays
// selected across a reset of the model while it lies within the new list.
class ArrowTableView : public QTableView, public ArrowKeyActions {
    Q_OBJECT

public:
    // The X keyboard code (evdev code + 8) of the key in the position of C on
    // a US keyboard; copying goes by the key's position, not its letter.
    static constexpr quint32 copyKeyScanCode = 54;

    explicit ArrowTableView(QWidget* parent = nullptr);

    // Besides the arrow keys and Return:
    std::function<void()> delete_; // the backward-delete key ("delete" is a keyword)
    std::function<void()> copyPressed;

    // The data source: the rows' model, and the view filled for a row
    // (painted in the row's place; nullptr leaves the row empty).
    void setDataSource(QAbstractItemModel* rows, std::function<QWidget*(int)> viewForRow,
                       int rowHeight);

    // Called with the row about to be selected by the user (keys or mouse),
    // before the selection moves; programmatic selection does not call it.
    std::function<void(int row)> shouldSelectRow;
    // Called for a double click anywhere in the list.
    std::function<void()> doubleAction;

    // The selected row, -1 when none.
    int selectedRow() const override;
    int numberOfRows() const;
    // Selects row alone (or nothing for an invalid row) and scrolls to it.
    void selectRow(int row);
    // Whether the row has a view on screen now (rows scrolled away have none).
    bool rowViewExists(int row) const;

    // Row views: one reusable view per identifier, made on first request.
    void registerView(const QString& identifier, std::function<QWidget*()> make);
    QWidget* makeView(const QString& identifier);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    struct RowViewSource {
        std::function<QWidget*()> make;
        QPointer<QWidget> view;
    };
    std::map<QString, RowViewSource> rowViews;
    TableRowDelegate* rowDelegate;
    // The selected row while the model resets.
    int selectedBeforeReset = -1;
};
