#pragma once

#include <QTreeView>

#include <functional>

// An outline view with the list's mapping of the arrow keys and Return to
// closures. Unlike ArrowTableView it passes every key on, Return included.
class ArrowOutlineView : public QTreeView {
    Q_OBJECT

public:
    explicit ArrowOutlineView(QWidget* parent = nullptr) : QTreeView(parent) {}

    std::function<void()> up;
    std::function<void()> down;
    std::function<void()> left;
    std::function<void()> right;
    std::function<void()> carriageReturn;
    std::function<void()> commandReturn;
    // Whether row 0 was the selected row at the last Up arrow.
    bool onTopRow = false;

    // The selected row in display order, -1 when none.
    int selectedRow() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
