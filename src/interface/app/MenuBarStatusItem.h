#pragma once

#include "platform/desktop/StatusItem.h"

#include <functional>
#include <memory>

// The application's permanent control: its item in the system tray. Made
// with both closures empty; the application gives the item its image and
// menu at start-up, and a click opens that menu.
class MenuBarStatusItem {
public:
    MenuBarStatusItem();
    // The item's action holds this object.
    MenuBarStatusItem(const MenuBarStatusItem&) = delete;
    MenuBarStatusItem& operator=(const MenuBarStatusItem&) = delete;

    // The tray item (docked once a tray is there).
    std::unique_ptr<StatusItem> statusItem;
    // Called on a click on the item, when set.
    std::function<void()> clicked;
    // Kept for a control-click; nothing calls it.
    std::function<void()> controlClicked;

    // The item's click action.
    void statusItemClicked();
};
