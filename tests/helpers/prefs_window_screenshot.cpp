// Shows the preferences window with long shortcuts and a large port, also
// right to left and with the Safari access alert open, and saves a screenshot
// of each, taken from the X server: run it through
// tests/screenshot.sh prefs-window, which gives it a private Xvfb.
#include "interface/prefs/PrefsWindowController.h"
#include "platform/desktop/ShortcutBinder.h"
#include "platform/files/UserDefaults.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>

#include <cstdio>
#include <string>

namespace {

bool save(QWidget* window, const std::string& path) {
    QTest::qWait(400); // let the X server draw the mapped window
    const QRect frame = window->frameGeometry();
    QPixmap shot = window->screen()->grabWindow(0, frame.x() - 16, frame.y() - 16,
                                                frame.width() + 32, frame.height() + 32);
    const bool ok = shot.save(QString::fromStdString(path));
    std::printf("%s %s\n", ok ? "saved" : "FAILED", path.c_str());
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    const std::optional<std::string> prefix = TestSupport::screenshotPrefix(argc, argv);
    if (!prefix)
        return 2;
    const std::string& out = *prefix;
    TestSupport::prepareProcessEnvironment();
    QApplication app(argc, argv);
    QApplication::setPalette(QApplication::style()->standardPalette());

    UserDefaults& defaults = UserDefaults::standard();
    defaults.setString("kShowShortcut", "Ctrl+Alt+Shift+Meta+PgDown");
    defaults.setString("kShowShortcutMemory", "Ctrl+Alt+Space");
    defaults.setInteger("webServerPortNumber", 65535);
    defaults.setBool("showChrome", true);
    defaults.setBool("webserverEnabled", true);
    defaults.setInteger("searchInTag", 2);

    bool ok = true;
    {
        PrefsWindowController controller;
        controller.showWindow();
        controller.window()->move(60, 40);
        ok = save(controller.window(), out + "-window.png") && ok;

        controller.showShortcutKeyView->startRecording();
        ok = save(controller.window(), out + "-recording.png") && ok;
        // The other field's shortcut typed into this one: it says it is taken.
        if (ShortcutBinder* binder = ShortcutBinder::shared()) {
            binder->bindShortcutWithDefaultsKey("kShowShortcutMemory", [] {});
            auto* field = controller.showShortcutKeyView->findChild<QPushButton*>();
            QTest::keyClick(field, Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier);
            ok = save(controller.window(), out + "-taken.png") && ok;
            binder->breakBindingWithDefaultsKey("kShowShortcutMemory");
        }
        controller.showShortcutKeyView->stopRecording();

        controller.safariCheckBox->click();
        QTest::qWait(200);
        if (auto* alert = controller.window()->findChild<QMessageBox*>()) {
            alert->move(controller.window()->x() + 20, controller.window()->y() + 60);
            ok = save(alert, out + "-alert.png") && ok;
            alert->escapeButton()->click();
        }
    }
    {
        QApplication::setLayoutDirection(Qt::RightToLeft);
        PrefsWindowController controller;
        controller.showWindow();
        controller.window()->move(60, 40);
        ok = save(controller.window(), out + "-rtl.png") && ok;
    }
    TestSupport::cleanUpProcessEnvironment();
    return ok ? 0 : 1;
}
