// The editor's help button shows our help page on custom bookmarks.
#include "interface/editor/CustomBookmarksWindowController.h"
#include "interface/window/HelpPage.h"
#include "support/RecordingOpener.h"
#include "support/TestSupport.h"

#include <QToolButton>
#include <QUrl>

TEST_F(SandboxTest, EditorHelpButtonOpensTheCustomBookmarksHelpPage) {
    RecordingOpener opener(root + "/opened.log");

    CustomBookmarksWindowController editor;
    auto* help = editor.window()->findChild<QToolButton*>("helpButton");
    ASSERT_TRUE(help);
    help->click();
    // The opener is given the page as a local file URL.
    auto opened = opener.opened(1);
    ASSERT_EQ(opened.size(), 1u);
    const QUrl url(QString::fromStdString(opened[0]));
    EXPECT_TRUE(url.isLocalFile()) << opened[0];
    EXPECT_EQ(url.toLocalFile().toStdString(), HelpPage::pathFor(HelpPage::Topic::CustomBookmarks));
}
