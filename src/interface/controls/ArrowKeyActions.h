#pragma once

#include <functional>

// The closures that the arrow keys and Return run in the result list and the
// outline view, and the one mapping of those keys to them.
class ArrowKeyActions {
public:
    virtual ~ArrowKeyActions() = default;

    std::function<void()> up;
    std::function<void()> down;
    std::function<void()> left;
    std::function<void()> right;
    std::function<void()> carriageReturn;
    std::function<void()> commandReturn;
    // Whether row 0 was the selected row at the last Up arrow.
    bool onTopRow = false;

    // The selected row in display order, -1 when none.
    virtual int selectedRow() const = 0;

protected:
    // Runs the closure of key (a Qt::Key): Return runs commandReturn while
    // command is held, else carriageReturn. False for any other key.
    bool runArrowKey(int key, bool command);
};
