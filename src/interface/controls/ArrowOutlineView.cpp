/*
 * Counts the selected row in display order by walking up through the visible rows, and announces
 * the arrow keys and Return before the tree view handles them.
 */
#include "interface/controls/ArrowOutlineView.h"

#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>

int ArrowOutlineView::selectedRow() const {
    if (!selectionModel() || !model())
        return -1;
    const QModelIndexList selected = selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return -1;
    // Count the visible rows above the selected one.
    int row = 0;
    // Example: with the first item expanded to show two children, its second child has two indexes
    // above it and is display row 2.
    for (QModelIndex at = indexAbove(selected.first()); at.isValid(); at = indexAbove(at))
        ++row;
    return row;
}

void ArrowOutlineView::keyPressEvent(QKeyEvent* event) {
    runArrowKey(event->key(), QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
    QTreeView::keyPressEvent(event);
}
