// Shows the tray item and its menu, with the iCloud Tabs submenu and a
// device's tabs open, for devices with long, right-to-left and CJK names, and
// saves a screenshot of the screen: run it through tests/screenshot.sh tray-menu,
// which gives it a private Xvfb with a tray.
#include "collection/model/CloudDevice.h"
#include "interface/app/AppDelegate.h"
#include "platform/files/UserDefaults.h"
#include "support/BookmarksSupport.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTest>

#include <cstdio>
#include <string>

namespace {

// The screen, or the panel's corner enlarged four times when zoomed.
bool save(const std::string& path, bool zoomed = false) {
    QTest::qWait(500); // let the X server draw the menus
    QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    if (zoomed) {
        const QRect corner(shot.width() - 160, 0, 160, 80);
        shot = shot.copy(corner).scaled(corner.size() * 4, Qt::KeepAspectRatio,
                                        Qt::FastTransformation);
    }
    return TestSupport::savePixmap(shot, path);
}

void addDevice(const std::string& name, const std::string& uuid,
               const std::vector<std::string>& tabTitles) {
    std::vector<Mark> tabs;
    for (const std::string& title : tabTitles)
        tabs.push_back(
            TestSupport::mark(title, "https://example.org/" + uuid, Mark::Source::CloudTabs, uuid));
    cloudDevices()[uuid] = std::make_shared<CloudDevice>(name, uuid, tabs);
}

// Opens the submenu of the item titled title in menu, as the keyboard does.
QMenu* openSubmenu(QMenu* menu, const QString& title) {
    for (QAction* item : menu->actions())
        if (item->text() == title && item->menu()) {
            menu->setActiveAction(item);
            QTest::keyClick(menu, Qt::Key_Right);
            QTest::qWait(200);
            return item->menu();
        }
    return nullptr;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::optional<std::string> prefix = TestSupport::screenshotPrefix(argc, argv);
    if (!prefix)
        return 2;
    const std::string& out = *prefix;
    TestSupport::prepareProcessEnvironment();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (!TestSupport::runUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); })) {
        std::fprintf(stderr, "no tray on this display\n");
        return 1;
    }
    UserDefaults::standard().setInteger("kLaunchCount", 1);

    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    addDevice("Ana's laptop with a name far longer than any menu should need to show", "a",
              {"A tab whose title is long enough to run well past the edge of a usual menu "
               "and keep going",
               "مقالة عن تاريخ الخط العربي", "北京天气预报 — 中国气象局", "Short"});
    addDevice("جهاز سارة اللوحي", "r", {"صفحة رئيسية"});
    addDevice("王小明的 iPad", "c", {"新闻"});
    addDevice("Device 12345678901234567890", "n", {});

    bool ok = save(out + "-tray.png", true);
    QMenu* menu = delegate.statusBarMenu;
    const QRect icon = delegate.statusItem->statusItem
                           ? delegate.statusItem->statusItem->trayIcon()->geometry()
                           : QRect();
    menu->popup(icon.isValid() ? icon.bottomLeft() : QPoint(900, 40));
    QTest::qWait(300);
    if (QMenu* cloud = openSubmenu(menu, QStringLiteral("iCloud Tabs"))) {
        const QString first = cloud->actions().isEmpty() ? QString() : cloud->actions()[0]->text();
        openSubmenu(cloud, first);
    }
    ok = save(out + "-menu.png") && ok;
    return ok ? 0 : 1;
}
