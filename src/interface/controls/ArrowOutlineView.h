#pragma once

#include "interface/controls/ArrowKeyActions.h"

#include <QTreeView>

// An outline view with the list's mapping of the arrow keys and Return to
// signals. Unlike ArrowTableView it passes every key on, Return included.
class ArrowOutlineView : public QTreeView, public ArrowKeyActions {
    Q_OBJECT

public:
    explicit ArrowOutlineView(QWidget* parent = nullptr) : QTreeView(parent) {}

    // The selected row in display order, -1 when none.
    int selectedRow() const override;

signals:
    // The arrow keys and Return (with Control held: commandReturn),
    // announced before the view handles the key.
    void up();
    void down();
    void left();
    void right();
    void carriageReturn();
    void commandReturn();

protected:
    void announce(Action action) override { emitAction(this, action); }
    void keyPressEvent(QKeyEvent* event) override;
};
