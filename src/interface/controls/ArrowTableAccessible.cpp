/*
 * Gives screen readers the result list as a list of rows. A factory installed once per process
 * answers for widgets whose class name is ArrowTableView. The list's interface makes one row
 * interface per row on demand, registers it with QAccessible and keeps its id by row. Children are
 * counted from the model's rows under the view's root index.
 */
#include "interface/controls/ArrowTableAccessible.h"

#include "interface/controls/ArrowTableRowAccessible.h"

#include <QAbstractItemView>

namespace {

QAccessibleInterface* makeInterface(const QString& className, QObject* object) {
    if (className == QLatin1String("ArrowTableView") && object && object->isWidgetType())
        return new ArrowTableAccessible(static_cast<QAbstractItemView*>(object));
    return nullptr;
}

} // namespace

ArrowTableAccessible::ArrowTableAccessible(QAbstractItemView* view)
    : QAccessibleWidget(view, QAccessible::List) {}

ArrowTableAccessible::~ArrowTableAccessible() {
    // Row interfaces still registered go with the list's interface.
    for (const auto& [row, id] : rows)
        QAccessible::deleteAccessibleInterface(id);
}

void ArrowTableAccessible::install() {
    // The static initialiser runs once, so the factory is installed once however many lists are
    // made.
    static const bool installed = [] {
        QAccessible::installFactory(makeInterface);
        return true;
    }();
    (void)installed;
}

QAbstractItemView* ArrowTableAccessible::view() const {
    return static_cast<QAbstractItemView*>(widget());
}

int ArrowTableAccessible::childCount() const {
    const QAbstractItemView* list = view();
    return list->model() ? list->model()->rowCount(list->rootIndex()) : 0;
}

QAccessibleInterface* ArrowTableAccessible::child(int index) const {
    if (index < 0 || index >= childCount())
        return nullptr;
    auto found = rows.find(index);
    // An id whose interface has been deleted meanwhile yields null, and a fresh interface replaces
    // it below.
    if (found != rows.end())
        if (QAccessibleInterface* known = QAccessible::accessibleInterface(found->second))
            return known;
    auto* row = new ArrowTableRowAccessible(view(), index);
    rows[index] = QAccessible::registerAccessibleInterface(row);
    return row;
}

int ArrowTableAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* row = dynamic_cast<const ArrowTableRowAccessible*>(child);
    // A row past the current row count is no longer a child.
    if (!row || row->row() >= childCount())
        return -1;
    return row->row();
}

QAccessibleInterface* ArrowTableAccessible::childAt(int x, int y) const {
    const QAbstractItemView* list = view();
    // x and y are global screen coordinates.
    const QPoint at = list->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = list->indexAt(at);
    return index.isValid() ? child(index.row()) : nullptr;
}
