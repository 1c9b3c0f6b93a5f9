#include "interface/app/MenuBarStatusItem.h"

MenuBarStatusItem::MenuBarStatusItem() : statusItem(StatusItem::make()) {
    if (statusItem)
        statusItem->setAction([this] { statusItemClicked(); });
}

void MenuBarStatusItem::statusItemClicked() {
    if (clicked)
        clicked();
}
