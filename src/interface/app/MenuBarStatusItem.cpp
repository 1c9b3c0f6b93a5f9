/*
 * Makes the tray item and, when one could be made, turns its action into the clicked signal.
 */
#include "interface/app/MenuBarStatusItem.h"

MenuBarStatusItem::MenuBarStatusItem(QObject* parent)
    : QObject(parent), statusItem(StatusItem::make()) {
    if (statusItem)
        statusItem->setAction([this] { statusItemClicked(); });
}

// Called only through the action set in the constructor; it only emits clicked.
void MenuBarStatusItem::statusItemClicked() {
    emit clicked();
}
