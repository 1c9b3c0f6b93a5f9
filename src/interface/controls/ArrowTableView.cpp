#include "interface/controls/ArrowTableView.h"

#include <QAbstractItemModel>
#include <QGuiApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>

#include <utility>

ArrowTableView::ArrowTableView(QWidget* parent) : QListView(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setTabKeyNavigation(false);
    // Rows of one height keep layout O(1) in the number of rows.
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int ArrowTableView::selectedRow() const {
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.first().row();
}

int ArrowTableView::numberOfRows() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

void ArrowTableView::selectRow(int row) {
    if (!selectionModel())
        return;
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

void ArrowTableView::setDataSource(QAbstractItemModel* rows) {
    if (model())
        disconnect(model(), nullptr, this, nullptr);
    setModel(rows);
    if (!rows)
        return;
    // A reset clears the selection: the same row index is selected again
    // while it lies within the new list.
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this,
            [this] { selectedBeforeReset = selectedRow(); });
    connect(rows, &QAbstractItemModel::modelReset, this, [this] {
        const int selected = std::exchange(selectedBeforeReset, -1);
        if (selected >= 0 && selected < numberOfRows())
            selectRow(selected);
        viewport()->update();
    });
}

bool ArrowTableView::rowViewExists(int row) const {
    if (row < 0 || row >= numberOfRows())
        return false;
    const QRect place = visualRect(model()->index(row, 0, rootIndex()));
    return place.bottom() >= 0 && place.top() < viewport()->height() && isVisible();
}

int ArrowTableView::rowViewportPosition(int row) const {
    if (row < 0 || row >= numberOfRows())
        return -1;
    return visualRect(model()->index(row, 0, rootIndex())).top();
}

void ArrowTableView::keyPressEvent(QKeyEvent* event) {
    // The modifier state is the application's, not the event's own flags.
    const bool command = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    if (runArrowKey(event->key(), command)) {
        // Return ends here; the arrows move the list too.
        if (event->key() == Qt::Key_Return) {
            event->accept();
            return;
        }
    } else if (event->key() == Qt::Key_Backspace) {
        emit deletePressed();
    } else if (event->nativeScanCode() == copyKeyScanCode && command) {
        emit copyPressed();
        event->accept();
        return;
    }
    QListView::keyPressEvent(event);
}

void ArrowTableView::mouseDoubleClickEvent(QMouseEvent* event) {
    QListView::mouseDoubleClickEvent(event);
    emit doubleAction();
}

QItemSelectionModel::SelectionFlags ArrowTableView::selectionCommand(const QModelIndex& index,
                                                                     const QEvent* event) const {
    auto flags = QListView::selectionCommand(index, event);
    if (event && index.isValid() && (flags & QItemSelectionModel::Select) &&
        index.row() != selectedRow())
        emit shouldSelectRow(index.row());
    return flags;
}
