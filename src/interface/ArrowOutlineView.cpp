/*
 * Maps the arrow keys and Return to the view's closures, then always passes the key to the tree
 * view's own handling so the selection still moves. selectedRow gives the position in display
 * order that Up records in onTopRow.
 */
#include "interface/ArrowOutlineView.h"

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
    // Walks up through the visible rows from the first selected index; with the second visible row
    // selected, one step reaches the top row and the next is invalid, giving 1.
    for (QModelIndex at = indexAbove(selected.first()); at.isValid(); at = indexAbove(at))
        ++row;
    return row;
}

void ArrowOutlineView::keyPressEvent(QKeyEvent* event) {
    const bool command = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        // Set before QTreeView moves the selection at the end, so it tells where Up was pressed.
        onTopRow = selectedRow() == 0;
        if (up)
            up();
        break;
    case Qt::Key_Down:
        if (down)
            down();
        break;
    case Qt::Key_Left:
        if (left)
            left();
        break;
    case Qt::Key_Right:
        if (right)
            right();
        break;
    case Qt::Key_Return:
        if (command) {
            if (commandReturn)
                commandReturn();
        } else if (carriageReturn) {
            carriageReturn();
        }
        break;
    default:
        break;
    }
    QTreeView::keyPressEvent(event);
}
