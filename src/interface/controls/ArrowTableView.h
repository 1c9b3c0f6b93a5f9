#pragma once

#include "interface/controls/ArrowKeyActions.h"

#include <QTableView>

class QAbstractItemModel;

// The search window's result list: a list of rows that turns the arrow
// keys, Return and Control-Return, Backspace, Control-C, double clicks and the
// user's choice of a row into signals. The rows come from the owner's model and are painted by the
// owner's item delegate, so the list costs nothing per row that is not on
// screen. The selected row index stays selected across a reset of the model
// while it lies within the new list. To a screen reader it is a list whose
// children are its rows (ArrowTableAccessible), not a table with headers.
class ArrowTableView : public QTableView, public ArrowKeyActions {
    Q_OBJECT

public:
    // The X keyboard code (evdev code + 8) of the key in the position of C on
    // a US keyboard; copying goes by the key's position, not its letter.
    static constexpr quint32 copyKeyScanCode = 54;

    explicit ArrowTableView(QWidget* parent = nullptr);

    // The data source: the rows' model, every row rowHeight high.
    void setDataSource(QAbstractItemModel* rows, int rowHeight);

    // The selected row, -1 when none.
    int selectedRow() const override;
    int numberOfRows() const;
    // Selects row alone (or nothing for an invalid row) and scrolls to it.
    void selectRow(int row);
    // Whether the row is on screen now (rows scrolled away are not).
    bool rowViewExists(int row) const;

signals:
    // The arrow keys and Return (with Control held: commandReturn),
    // announced before the view handles the key.
    void up();
    void down();
    void left();
    void right();
    void carriageReturn();
    void commandReturn();
    // Besides the arrow keys and Return: the backward-delete key, and
    // Control-C.
    void deletePressed();
    void copyPressed();
    // The row about to be selected by the user (keys or mouse), before the
    // selection moves; programmatic selection does not announce it.
    void shouldSelectRow(int row) const;
    // A double click anywhere in the list.
    void doubleAction();

protected:
    void announce(Action action) override { emitAction(this, action); }
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void selectionChanged(const QItemSelection& selected,
                          const QItemSelection& deselected) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                         const QEvent* event) const override;

private:
    // The selected row while the model resets.
    int selectedBeforeReset = -1;
};
