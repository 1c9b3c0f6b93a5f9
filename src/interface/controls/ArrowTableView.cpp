/*
 * Sets up the result list as a single-selection, row-wise, headerless table and turns keys, double
 * clicks and the user's choice of a row into signals. selectRow moves the selection straight
 * through the selection model, while selectionCommand is the one place shouldSelectRow is emitted,
 * so only selection driven by an event announces it. setDataSource hooks the model's reset signals
 * so the selected index is restored after a reset. currentChanged and selectionChanged report rows
 * as child numbers, as ArrowTableAccessible counts its children.
 */
#include "interface/controls/ArrowTableView.h"

#include "interface/controls/ArrowTableAccessible.h"
#include <QAbstractItemModel>

#include <QAccessible>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>

#include <utility>

ArrowTableView::ArrowTableView(QWidget* parent) : QTableView(parent) {
    // Each list calls it; only the first call installs the factory.
    ArrowTableAccessible::install();
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    setWordWrap(false);
    setTabKeyNavigation(false);
    horizontalHeader()->hide();
    // With the header hidden, the last column still stretches to the list's width, so a one-column
    // model spans the whole row.
    horizontalHeader()->setStretchLastSection(true);
    verticalHeader()->hide();
    // Fixed row heights keep layout O(1) in the number of rows.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int ArrowTableView::selectedRow() const {
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    // With single selection of rows at most one row is selected, and first() is it.
    return rows.isEmpty() ? -1 : rows.first().row();
}

int ArrowTableView::numberOfRows() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

void ArrowTableView::selectRow(int row) {
    if (!selectionModel())
        return;
    // Out of range, -1 included, clears the selection instead.
    if (row < 0 || row >= numberOfRows()) {
        selectionModel()->clear();
        return;
    }
    // Straight to the selection model: the view's own setters would ask
    // selectionCommand, which stands for the user's choices only.
    const QModelIndex index = model()->index(row, 0, rootIndex());
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    scrollTo(index);
}

void ArrowTableView::setDataSource(QAbstractItemModel* rows, int rowHeight) {
    // Drops the reset handlers an earlier call connected, so the old model's resets no longer
    // touch this list's selection.
    if (model())
        disconnect(model(), nullptr, this, nullptr);
    verticalHeader()->setDefaultSectionSize(rowHeight);
    verticalHeader()->setMinimumSectionSize(1);
    setModel(rows);
    if (!rows)
        return;
    // A reset clears the selection: the same row index is selected again
    // while it lies within the new list.
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { selectedBeforeReset = selectedRow(); });
    connect(rows, &QAbstractItemModel::modelReset, this, [this] {
        // Example: row 5 selected, then a reset to 3 rows selects nothing, to 8 rows selects row 5
        // again. The stash is set back to -1 so a later reset cannot reuse it.
        const int selected = std::exchange(selectedBeforeReset, -1);
        if (selected >= 0 && selected < numberOfRows())
            selectRow(selected);
        // Repainted whether or not a row was selected again.
        viewport()->update();
    });
}

bool ArrowTableView::rowViewExists(int row) const {
    if (row < 0 || row >= numberOfRows())
        return false;
    // A row counts if any pixel of it lies within the viewport: with 20-pixel rows, a row whose
    // top is at -19 still counts, one at -20 does not.
    const int top = rowViewportPosition(row);
    return top + rowHeight(row) > 0 && top < viewport()->height() && isVisible();
}

// The table's own announcements number its hidden header cells among its
// children; the list's accessible children are its rows alone, so these
// announce the row.
void ArrowTableView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
    QAbstractItemView::currentChanged(current, previous);
    if (QAccessible::isActive() && current.isValid()) {
        QAccessibleEvent event(this, QAccessible::Focus);
        // The row number is the child index, matching ArrowTableAccessible::child.
        event.setChild(current.row());
        QAccessible::updateAccessibility(&event);
    }
}

void ArrowTableView::selectionChanged(const QItemSelection& selected,
                                      const QItemSelection& deselected) {
    if (QAccessible::isActive()) {
        // Only the first index of each change is announced; with whole rows selected singly, its
        // row is the row that changed.
        const std::pair<const QItemSelection*, QAccessible::Event> changes[] = {
            {&selected, QAccessible::SelectionAdd}, {&deselected, QAccessible::SelectionRemove}};
        for (const auto& [rows, type] : changes)
            if (const QModelIndex first = rows->indexes().value(0); first.isValid()) {
                QAccessibleEvent event(this, type);
                event.setChild(first.row());
                QAccessible::updateAccessibility(&event);
            }
    }
    // The accessibility events go out before the base class handles the change.
    QAbstractItemView::selectionChanged(selected, deselected);
}

void ArrowTableView::keyPressEvent(QKeyEvent* event) {
    // The modifier state is the application's, not the event's own flags.
    const bool command = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    // runArrowKey announces the action first, so listeners hear it before the table moves.
    if (runArrowKey(event->key(), command)) {
        // Return ends here; the arrows move the list too.
        if (event->key() == Qt::Key_Return) {
            event->accept();
            return;
        }
    } else if (event->key() == Qt::Key_Backspace) {
        // Backspace is announced and still passed on to the table.
        emit deletePressed();
    } else if (event->nativeScanCode() == copyKeyScanCode && command) {
        emit copyPressed();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void ArrowTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    // Emitted after the base handling, for any double click, even one off every row.
    emit doubleAction();
}

QItemSelectionModel::SelectionFlags ArrowTableView::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const {
    auto flags = QTableView::selectionCommand(index, event);
    // Only commands from an event (keys or mouse) that select a row other than the selected one
    // announce it; clicking the row already selected emits nothing.
    if (event && index.isValid() && (flags & QItemSelectionModel::Select) &&
        index.row() != selectedRow())
        emit shouldSelectRow(index.row());
    return flags;
}
