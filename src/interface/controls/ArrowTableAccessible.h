#pragma once

#include <QAccessible>
#include <QAccessibleWidget>

#include <map>

class QAbstractItemView;

// What a screen reader finds of the result list: a list whose children are
// its rows (ArrowTableRowAccessible), each named by the model's accessible
// text. Qt's own table interface would list the hidden header cells too.
class ArrowTableAccessible : public QAccessibleWidget {
public:
    explicit ArrowTableAccessible(QAbstractItemView* view);
    ~ArrowTableAccessible() override;

    // Makes the result lists answer with this interface (once per process).
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    QAbstractItemView* view() const;

    // The rows' interfaces made so far, by row; QAccessible owns them.
    mutable std::map<int, QAccessible::Id> rows;
};
