#include "interface/app/AppDelegate.h"

#include "collection/model/CloudDevice.h"
#include "interface/about/AboutWindowController.h"
#include "interface/about/FAQWindowController.h"
#include "interface/editor/CustomBookmarksWindowController.h"
#include "interface/prefs/PrefsWindowController.h"
#include "platform/desktop/Workspace.h"
#include "platform/net/Url.h"
#include "platform/text/Text.h"

#include <QApplication>
#include <QFontMetrics>
#include <QWidget>

#include <algorithm>

// The status menu's actions and the iCloud Tabs menu, which lists the devices
// sorted by name, each with a submenu of its tabs, filled when it is shown.
// A menu's or item's identifier is its object name.

namespace {

// Titles come from other devices and may be of any length: longer ones end
// in an ellipsis at about the width of 50 average characters.
constexpr int titleWidthInCharacters = 50;

// A title as it reads ("&" would otherwise underline the next letter), no
// wider than a menu should be.
QString menuTitle(const std::string& text, const QMenu* menu) {
    const QFontMetrics metrics(menu->font());
    return metrics
        .elidedText(QString::fromStdString(text), Qt::ElideRight,
                    metrics.averageCharWidth() * titleWidthInCharacters)
        .replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// Brings a window forward as the key window.
void makeKeyAndOrderFront(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

std::vector<std::pair<std::string, std::shared_ptr<CloudDevice>>>
AppDelegate::sortDevicesByName(const CloudDeviceTable& devices) {
    std::vector<std::pair<std::string, std::shared_ptr<CloudDevice>>> sorted(devices.begin(),
                                                                             devices.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        return Text::less(a.second->name, b.second->name);
    });
    return sorted;
}

FAQWindowController* AppDelegate::faqController() {
    if (!faqWindowController)
        faqWindowController = new FAQWindowController(this);
    return faqWindowController;
}

void AppDelegate::quit(QObject*) {
    QApplication::quit();
}

void AppDelegate::showMainWindow(QObject*) {
    // Above every window, in front and key: the controller's showWindow
    // brings it forward, then fills it for its mode.
    jumpWindowController->setWindowLevel(WindowController::popUpMenuLevel);
    jumpWindowController->showWindow(nullptr);
}

void AppDelegate::showPrefs(QObject* sender) {
    prefsWindowController->showWindow(sender);
}

void AppDelegate::about(QObject*) {
    aboutWindowController->showWindow(nullptr);
    if (QWidget* window = aboutWindowController->window()) {
        makeKeyAndOrderFront(window);
        aboutWindowController->center();
    }
}

void AppDelegate::editCustomBookmarks(QObject*) {
    customBookmarksWindowController->showWindow();
}

void AppDelegate::openHelpWebsite(QObject*) {
    FAQWindowController* faq = faqController();
    faq->showWindow(nullptr);
    if (QWidget* window = faq->window())
        makeKeyAndOrderFront(window);
}

void AppDelegate::cloudTabSelected(QObject* sender) {
    auto* item = qobject_cast<QAction*>(sender);
    if (!item || item->objectName().isEmpty())
        return;
    if (auto url = Url::fromUserString(item->objectName().toStdString()))
        Workspace::shared().openURL(url->absoluteString());
}

int AppDelegate::numberOfItemsInMenu(QMenu* menu) const {
    if (menu == cloudTabsMenu)
        return int(cloudDevices().size());
    if (menu->objectName().isEmpty())
        return -1;
    auto device = cloudDevices().find(menu->objectName().toStdString());
    return device == cloudDevices().end() ? 0 : int(device->second->tabs.size());
}

bool AppDelegate::updateItem(QMenu* menu, QAction* item, int index) {
    if (menu == cloudTabsMenu) {
        const auto sorted = sortDevicesByName(cloudDevices());
        if (index >= 0 && std::size_t(index) < sorted.size()) {
            const CloudDevice& device = *sorted[std::size_t(index)].second;
            item->setText(menuTitle(device.name, menu));
            auto* tabs = new QMenu(menuTitle(device.name, menu), menu);
            tabs->setObjectName(QString::fromStdString(device.uuid));
            setDelegateOf(tabs);
            item->setMenu(tabs);
        }
        return true;
    }
    if (menu->objectName().isEmpty())
        return true;
    auto device = cloudDevices().find(menu->objectName().toStdString());
    if (device == cloudDevices().end() || index < 0 ||
        std::size_t(index) >= device->second->tabs.size())
        return true;
    const Mark& tab = device->second->tabs[std::size_t(index)];
    item->setText(menuTitle(tab.title, menu));
    connect(item, &QAction::triggered, this, [this, item] { cloudTabSelected(item); });
    item->setObjectName(QString::fromStdString(tab.url));
    return true;
}

bool AppDelegate::validateMenuItem(QAction*) const {
    return true;
}

void AppDelegate::menuNeedsUpdate(QMenu* menu) {
    const int count = numberOfItemsInMenu(menu);
    if (count < 0)
        return;
    // Fresh blank items each time, so nothing of an earlier showing is left;
    // the device submenus of the last showing go with their items.
    std::vector<QMenu*> oldSubmenus;
    for (QAction* item : menu->actions())
        if (QMenu* submenu = item->menu())
            oldSubmenus.push_back(submenu);
    menu->clear();
    for (QMenu* submenu : oldSubmenus)
        submenu->deleteLater();
    for (int index = 0; index < count; ++index)
        if (!updateItem(menu, menu->addAction(QString()), index))
            break;
}

void AppDelegate::setDelegateOf(QMenu* menu) {
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { menuNeedsUpdate(menu); });
}
