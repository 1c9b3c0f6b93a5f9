// The editor's help button shows our help page on custom bookmarks. The
// desktop's opener is a stand-in first on PATH that records what it is given.
#include "interface/app/HelpPage.h"
#include "interface/editor/CustomBookmarksWindowController.h"
#include "support/TestSupport.h"

#include <QToolButton>
#include <QUrl>

#include <cstdlib>

TEST_F(SandboxTest, EditorHelpButtonOpensTheCustomBookmarksHelpPage) {
    const std::string log = root + "/opened.log";
    setenv("QM_XDG_OPEN_LOG", log.c_str(), 1);
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (TestSupport::fixture("bin") + ":" + path).c_str(), 1);

    CustomBookmarksWindowController editor;
    auto* help = editor.window()->findChild<QToolButton*>("helpButton");
    ASSERT_TRUE(help);
    help->click();
    // The opener is given the page as a local file URL.
    std::string opened;
    EXPECT_TRUE(TestSupport::runUntil([&] {
        opened = TestSupport::readFile(log);
        return !opened.empty() && opened.back() == '\n';
    }));
    if (!opened.empty())
        opened.pop_back();
    const QUrl url(QString::fromStdString(opened));
    EXPECT_TRUE(url.isLocalFile()) << opened;
    EXPECT_EQ(url.toLocalFile().toStdString(), HelpPage::pathFor(HelpPage::Topic::CustomBookmarks));
    setenv("PATH", path.c_str(), 1);
    unsetenv("QM_XDG_OPEN_LOG");
}
