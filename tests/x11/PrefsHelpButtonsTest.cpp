// The preferences window's help buttons open our own help pages in the
// default browser.
#include "interface/prefs/PrefsWindowController.h"
#include "interface/window/HelpPage.h"
#include "support/RecordingOpener.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST_F(SandboxTest, PrefsHelpButtonsOpenTheirPages) {
    RecordingOpener opener(root + "/opened.log");

    PrefsWindowController controller;
    controller.showWindow();
    // Object names are paired with the help topic each button should open; the order matters
    // because every click appends to one growing list of expected URLs.
    const std::pair<const char*, HelpPage::Topic> buttons[] = {
        {"helpWebServerButton", HelpPage::Topic::StartPage},
        {"helpSafariButton", HelpPage::Topic::SafariBookmarks},
        {"hookHelpButton", HelpPage::Topic::Hook},
    };
    std::vector<std::string> expected;
    for (const auto& [name, topic] : buttons) {
        auto* button = controller.window()->findChild<QAbstractButton*>(name);
        ASSERT_TRUE(button) << name;
        button->click();
        // The expected URL is the help page's local path, turned into a file URL string.
        expected.push_back(QUrl::fromLocalFile(QString::fromStdString(HelpPage::pathFor(topic)))
                               .toString()
                               .toStdString());
        // Compares everything opened so far with the accumulated list, so each click must add
        // exactly one URL, in the array's order.
        ASSERT_EQ(opener.opened(expected.size()), expected);
    }
}
