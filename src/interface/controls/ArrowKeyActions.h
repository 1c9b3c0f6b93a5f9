#pragma once

#include <QObject>

// The one mapping of the arrow keys and Return to the actions of the result
// list and the outline view. Each view announces an action by its signal of
// the action's name: up, down, left, right, carriageReturn, commandReturn.
class ArrowKeyActions {
public:
    enum class Action { Up, Down, Left, Right, CarriageReturn, CommandReturn };

    virtual ~ArrowKeyActions() = default;

    // Whether row 0 was the selected row at the last Up arrow.
    bool onTopRow = false;

    // The selected row in display order, -1 when none.
    virtual int selectedRow() const = 0;

protected:
    // Announces the action of key (a Qt::Key): Return is commandReturn while
    // command is held, else carriageReturn. False for any other key.
    bool runArrowKey(int key, bool command);
    // Emits the view's signal for action.
    virtual void announce(Action action) = 0;

    // announce for a view with the actions' signals.
    template <class View> static void emitAction(View* view, Action action) {
        switch (action) {
        case Action::Up:
            emit view->up();
            break;
        case Action::Down:
            emit view->down();
            break;
        case Action::Left:
            emit view->left();
            break;
        case Action::Right:
            emit view->right();
            break;
        case Action::CarriageReturn:
            emit view->carriageReturn();
            break;
        case Action::CommandReturn:
            emit view->commandReturn();
            break;
        }
    }
};
