#include "interface/app/StatusMenu.h"

#include "interface/app/AppDelegate.h"

#include <QAction>

StatusMenu::StatusMenu(AppDelegate* delegate) : statusBarMenu(std::make_unique<QMenu>()) {
    QMenu* menu = statusBarMenu.get();
    // The menu has no identifier: only the device submenus carry one.
    auto item = [&](const QString& title, void (AppDelegate::*action)(QObject*)) {
        QAction* added = menu->addAction(title);
        QObject::connect(added, &QAction::triggered, delegate,
                         [delegate, added, action] { (delegate->*action)(added); });
        return added;
    };

    item(QStringLiteral("Show Search Window"), &AppDelegate::showMainWindow);
    QMenu* cloudTabs = menu->addMenu(cloudTabsTitle());
    menu->addSeparator();
    item(QStringLiteral("Custom Bookmarks…"), &AppDelegate::editCustomBookmarks);
    item(QStringLiteral("Preferences…"), &AppDelegate::showPrefs);
    menu->addSeparator();
    item(QStringLiteral("Help"), &AppDelegate::openHelpWebsite);
    item(QStringLiteral("About Quillmote"), &AppDelegate::about);
    menu->addSeparator();
    // No key is shown for an item: a tray menu has no keys that work while
    // it is closed.
    item(QStringLiteral("Quit Quillmote"), &AppDelegate::quit);

    // Every item asks the delegate whether it is enabled as the menu opens.
    QObject::connect(menu, &QMenu::aboutToShow, delegate, [delegate, menu] {
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                action->setEnabled(delegate->validateMenuItem(action));
    });

    delegate->statusBarMenu = menu;
    delegate->cloudTabsMenu = cloudTabs;
    delegate->setDelegateOf(cloudTabs);
}

StatusMenu::~StatusMenu() = default;

QString StatusMenu::cloudTabsTitle() {
    return QStringLiteral("iCloud Tabs");
}
