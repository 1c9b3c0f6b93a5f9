#pragma once

#include <QMenu>
#include <QString>

#include <memory>

class AppDelegate;

// The status menu: its items, titles, order and separators, each item sending
// one of the application delegate's actions, and the iCloud Tabs submenu that
// the delegate fills when it is shown. Loading it connects the delegate's two
// menu outlets.
class StatusMenu {
public:
    // Builds the menu for delegate and sets the delegate's statusBarMenu and
    // cloudTabsMenu.
    explicit StatusMenu(AppDelegate* delegate);
    ~StatusMenu();
    StatusMenu(const StatusMenu&) = delete;
    StatusMenu& operator=(const StatusMenu&) = delete;

    QMenu* menu() const { return statusBarMenu.get(); }

    // The title of the iCloud Tabs item.
    static QString cloudTabsTitle();

private:
    std::unique_ptr<QMenu> statusBarMenu;
};
