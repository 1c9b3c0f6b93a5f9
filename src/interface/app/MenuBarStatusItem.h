#pragma once

#include "platform/desktop/StatusItem.h"

#include <QObject>

#include <memory>

// The application's permanent control: its item in the system tray. The
// application gives the item its image and menu at start-up, and a click
// opens that menu.
class MenuBarStatusItem : public QObject {
    Q_OBJECT

public:
    explicit MenuBarStatusItem(QObject* parent = nullptr);

    // The tray item (docked once a tray is there).
    std::unique_ptr<StatusItem> statusItem;

    // The item's click action.
    void statusItemClicked();

signals:
    // A click on the item.
    void clicked();
    // Kept for a control-click; nothing emits it.
    void controlClicked();
};
