#pragma once

#include <QAccessibleInterface>
#include <QPointer>

class QAbstractItemView;

// One row of the result list to a screen reader: a list item named by the
// model's accessible text (title and address) and described by its
// accessible description. It reads the row afresh at every question, and is
// no longer valid once the list is shorter than its row.
class ArrowTableRowAccessible : public QAccessibleInterface {
public:
    ArrowTableRowAccessible(QAbstractItemView* view, int row);

    int row() const { return index; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override;

private:
    QModelIndex modelIndex() const;

    QPointer<QAbstractItemView> view;
    int index;
};
