/*
 * Answers a screen reader's questions about one row by looking the row up in the list's model each
 * time, so nothing is cached and a row beyond the model's end reads as invalid. The list is
 * watched through a QPointer, so a destroyed list leaves the row with no window, no parent and no
 * index.
 */
#include "interface/controls/ArrowTableRowAccessible.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QWidget>
#include <QWindow>

ArrowTableRowAccessible::ArrowTableRowAccessible(QAbstractItemView* list, int row)
    : view(list), index(row) {}

QModelIndex ArrowTableRowAccessible::modelIndex() const {
    if (!view || !view->model())
        return {};
    // Column 0 under the list's root index stands for the whole row.
    return view->model()->index(index, 0, view->rootIndex());
}

bool ArrowTableRowAccessible::isValid() const {
    return modelIndex().isValid();
}

QWindow* ArrowTableRowAccessible::window() const {
    return view ? view->window()->windowHandle() : nullptr;
}

QAccessibleInterface* ArrowTableRowAccessible::parent() const {
    return view ? QAccessible::queryAccessibleInterface(view) : nullptr;
}

QString ArrowTableRowAccessible::text(QAccessible::Text t) const {
    const QModelIndex at = modelIndex();
    switch (t) {
    case QAccessible::Name:
        return at.data(Qt::AccessibleTextRole).toString();
    case QAccessible::Description:
        return at.data(Qt::AccessibleDescriptionRole).toString();
    default:
        // Every other kind of text is empty.
        return {};
    }
}

QRect ArrowTableRowAccessible::rect() const {
    const QModelIndex at = modelIndex();
    if (!at.isValid())
        return {};
    // visualRect is in viewport coordinates; only its corner is mapped to the screen, the size is
    // kept.
    const QRect place = view->visualRect(at);
    return QRect(view->viewport()->mapToGlobal(place.topLeft()), place.size());
}

QAccessible::State ArrowTableRowAccessible::state() const {
    QAccessible::State state;
    const QModelIndex at = modelIndex();
    if (!at.isValid()) {
        // An invalid row reports no other state.
        state.invalid = true;
        return state;
    }
    state.selectable = true;
    state.focusable = true;
    if (view->selectionModel() && view->selectionModel()->isSelected(at))
        state.selected = true;
    if (view->currentIndex() == at && view->hasFocus())
        state.focused = true;
    const QRect place = view->visualRect(at);
    // Offscreen when the list is hidden or the row's rectangle misses the viewport, as for a row
    // scrolled above the top.
    if (!view->isVisible() || !place.intersects(view->viewport()->rect()))
        state.offscreen = true;
    return state;
}
