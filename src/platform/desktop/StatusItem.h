#pragma once

#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QSystemTrayIcon;

// The application's item in the desktop's system tray (a StatusNotifierItem
// or an XEmbed icon, whichever the desktop offers). Clicking the item opens
// its menu when it has one; the action runs on every click either way.
// Main thread only.
class StatusItem {
public:
    // A new item in the tray, shown once it has an image; when the desktop
    // has no tray yet, the item appears in the first one that comes.
    static std::unique_ptr<StatusItem> make();
    // Shows a short message by the item (where the tray offers messages).
    void showMessage(const QString& title, const QString& message);
    ~StatusItem();
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;

    void setImage(const QIcon& image);
    QIcon image() const;
    void setToolTip(const QString& text);
    // The menu a click opens; the item does not own it.
    void setMenu(QMenu* menu);
    QMenu* menu() const { return itemMenu; }
    // Runs on each left or right click on the item.
    void setAction(std::function<void()> action) { clickAction = std::move(action); }

    // The tray's own object, for a look at where the item sits.
    QSystemTrayIcon* trayIcon() const { return tray.get(); }

private:
    StatusItem();
    void clicked(int reason);

    std::unique_ptr<QSystemTrayIcon> tray;
    QPointer<QMenu> itemMenu;
    std::function<void()> clickAction;
};
