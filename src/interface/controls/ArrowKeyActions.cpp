#include "interface/controls/ArrowKeyActions.h"

#include <Qt>

bool ArrowKeyActions::runArrowKey(int key, bool command) {
    switch (key) {
    case Qt::Key_Up:
        // Read before the action is announced, whether or not anyone listens.
        onTopRow = selectedRow() == 0;
        announce(Action::Up);
        return true;
    case Qt::Key_Down:
        announce(Action::Down);
        return true;
    case Qt::Key_Left:
        announce(Action::Left);
        return true;
    case Qt::Key_Right:
        announce(Action::Right);
        return true;
    case Qt::Key_Return: // the keypad's Enter is Qt::Key_Enter and is none of these
        announce(command ? Action::CommandReturn : Action::CarriageReturn);
        return true;
    default:
        return false;
    }
}
