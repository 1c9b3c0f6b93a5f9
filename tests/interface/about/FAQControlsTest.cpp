// The FAQ page tells the user which of our controls to use: each one it names
// (in bold) is a tray menu item or a button of one of our windows, spelt as
// on screen. Bold text that names no control of ours is one of the other
// programs' settings the page walks through.
#include "interface/about/AboutWindowController.h"
#include "interface/about/FAQWindowController.h"
#include "interface/app/AppDelegate.h"
#include "interface/editor/CustomBookmarksWindowController.h"
#include "interface/prefs/PrefsWindowController.h"
#include "interface/template/InputWindowController.h"
#include "platform/files/Bundle.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QMenu>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <set>

namespace {

class FAQControlsTest : public SandboxTest {};

TEST_F(FAQControlsTest, EveryControlTheFaqNamesExists) {
    AppDelegate app;
    std::set<QString> controls;
    for (QAction* item : app.statusBarMenu->actions())
        controls.insert(item->text());
    for (WindowController* controller : std::initializer_list<WindowController*>{
             app.prefsWindowController, app.customBookmarksWindowController,
             app.aboutWindowController, app.faqController(), app.inputWindowController})
        for (QAbstractButton* button : controller->window()->findChildren<QAbstractButton*>())
            controls.insert(button->text());

    // Names of other programs' settings, which the page shows in bold too.
    const std::set<QString> elsewhere = {"GNOME",     "KDE Plasma", "+",
                                         "Bookmarks", "Firefox",    "Chrome, Brave, Edge"};
    const auto page = Bundle::resource("FAQ", "html");
    ASSERT_TRUE(page);
    static const QRegularExpression bold(R"(<b( class="control")?>([^<]*)</b>)");
    int named = 0;
    for (const auto& match : bold.globalMatch(QString::fromStdString(*page))) {
        const QString text = match.captured(2);
        SCOPED_TRACE(text.toStdString());
        if (!match.captured(1).isEmpty() || !elsewhere.count(text)) {
            ++named;
            EXPECT_TRUE(controls.count(text)) << "no control of ours reads so";
            EXPECT_FALSE(match.captured(1).isEmpty()) << "a control is marked as one";
        }
    }
    EXPECT_GE(named, 3);
}

} // namespace
