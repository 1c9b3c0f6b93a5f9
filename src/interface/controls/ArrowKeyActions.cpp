#include "interface/controls/ArrowKeyActions.h"

#include <Qt>

namespace {

void run(const std::function<void()>& action) {
    if (action)
        action();
}

} // namespace

bool ArrowKeyActions::runArrowKey(int key, bool command) {
    switch (key) {
    case Qt::Key_Up:
        // Read before the closure runs and whether or not there is one.
        onTopRow = selectedRow() == 0;
        run(up);
        return true;
    case Qt::Key_Down:
        run(down);
        return true;
    case Qt::Key_Left:
        run(left);
        return true;
    case Qt::Key_Right:
        run(right);
        return true;
    case Qt::Key_Return: // the keypad's Enter is Qt::Key_Enter and is none of these
        run(command ? commandReturn : carriageReturn);
        return true;
    default:
        return false;
    }
}
