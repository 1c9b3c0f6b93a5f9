#pragma once

#include "interface/controls/ArrowKeyActions.h"

#include <QTreeView>

// An outline view with the list's mapping of the arrow keys and Return to
// closures. Unlike ArrowTableView it passes every key on, Return included.
class ArrowOutlineView : public QTreeView, public ArrowKeyActions {
    Q_OBJECT

public:
    explicit ArrowOutlineView(QWidget* parent = nullptr) : QTreeView(parent) {}

    // The selected row in display order, -1 when none.
    int selectedRow() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
