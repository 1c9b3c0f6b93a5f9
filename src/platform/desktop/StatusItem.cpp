#include "platform/desktop/StatusItem.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

std::unique_ptr<StatusItem> StatusItem::make() {
    // Made whether or not a tray is there now: a tray often comes after the
    // program (a panel starting late, restarted, or switched on), and Qt's
    // icon docks in it by itself when it does.
    return std::unique_ptr<StatusItem>(new StatusItem());
}

StatusItem::StatusItem() : tray(std::make_unique<QSystemTrayIcon>()) {
    QObject::connect(tray.get(), &QSystemTrayIcon::activated, tray.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) { clicked(int(reason)); });
}

StatusItem::~StatusItem() = default;

void StatusItem::setImage(const QIcon& image) {
    tray->setIcon(image);
    // The tray shows no item without an image; with one it appears.
    tray->setVisible(!image.isNull());
}

QIcon StatusItem::image() const {
    return tray->icon();
}

void StatusItem::setToolTip(const QString& text) {
    tray->setToolTip(text);
}

void StatusItem::showMessage(const QString& title, const QString& message) {
    tray->showMessage(title, message, QSystemTrayIcon::Warning);
}

void StatusItem::setMenu(QMenu* menu) {
    itemMenu = menu;
    // The tray opens the menu on a right click (the context click) by itself.
    tray->setContextMenu(menu);
}

void StatusItem::clicked(int reason) {
    const auto why = QSystemTrayIcon::ActivationReason(reason);
    // A left click opens the menu too, as a menu bar item does; the tray
    // host already opened it for the context click.
    if ((why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::DoubleClick) && itemMenu &&
        !itemMenu->isVisible())
        itemMenu->popup(QCursor::pos());
    if (clickAction && (why == QSystemTrayIcon::Trigger || why == QSystemTrayIcon::Context))
        clickAction();
}
