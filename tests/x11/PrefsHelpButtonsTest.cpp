// The preferences window's help buttons open our own help pages in the
// default browser (the opener here is the recording stand-in of fixtures/bin).
#include "interface/app/HelpPage.h"
#include "interface/prefs/PrefsWindowController.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

TEST_F(SandboxTest, PrefsHelpButtonsOpenTheirPages) {
    const std::string log = root + "/opened.log";
    setenv("QM_XDG_OPEN_LOG", log.c_str(), 1);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (TestSupport::fixture("bin") + ":" + path).c_str(), 1);

    PrefsWindowController controller;
    controller.showWindow();
    const std::pair<const char*, HelpPage::Topic> buttons[] = {
        {"helpWebServerButton", HelpPage::Topic::StartPage},
        {"helpSafariButton", HelpPage::Topic::SafariBookmarks},
        {"hookHelpButton", HelpPage::Topic::Hook},
    };
    std::string expected;
    for (const auto& [name, topic] : buttons) {
        auto* button = controller.window()->findChild<QAbstractButton*>(name);
        ASSERT_TRUE(button) << name;
        button->click();
        expected += QUrl::fromLocalFile(QString::fromStdString(HelpPage::pathFor(topic)))
                        .toString()
                        .toStdString() +
                    "\n";
        ASSERT_TRUE(TestSupport::runUntil([&] { return TestSupport::readFile(log) == expected; }))
            << TestSupport::readFile(log);
    }
    setenv("PATH", path.c_str(), 1);
}
