// Help buttons open our own pages, as local files that exist, in the default
// browser. The desktop's opener is a stand-in first on PATH that records the
// URLs it is given.
#include "interface/window/HelpPage.h"
#include "support/OpenerSandboxTest.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace {

using Topic = HelpPage::Topic;

class HelpPageTest : public OpenerSandboxTest {
protected:
    std::string lastOpened(std::size_t count) {
        auto lines = opener->opened(count);
        return lines.size() == count ? lines.back() : std::string();
    }
};

TEST_F(HelpPageTest, EachTopicOpensItsOwnPageAsAnExistingLocalFile) {
    struct Case {
        Topic topic;
        const char* title;
    } cases[] = {
        {Topic::CustomBookmarks, "<title>Quillmote help: Custom bookmarks</title>"},
        {Topic::StartPage, "<title>Quillmote help: The start page</title>"},
        {Topic::SafariBookmarks, "<title>Quillmote help: Searching Safari bookmarks</title>"},
        {Topic::Hook, "<title>Quillmote help: Bookmarks from Hook</title>"},
    };
    std::size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        ASSERT_TRUE(HelpPage::open(c.topic));
        QUrl url(QString::fromStdString(lastOpened(++count)));
        ASSERT_TRUE(url.isLocalFile());
        std::string path = url.toLocalFile().toStdString();
        EXPECT_EQ(path, HelpPage::pathFor(c.topic));
        EXPECT_NE(TestSupport::readFile(path).find(c.title), std::string::npos);
    }
}

TEST_F(HelpPageTest, AStaleOrDamagedPageOnDiskIsReplacedBeforeItIsShown) {
    ASSERT_TRUE(HelpPage::open(Topic::StartPage));
    const std::string path = HelpPage::pathFor(Topic::StartPage);
    const std::string shipped = TestSupport::readFile(path);
    TestSupport::writeFile(path, "half a pa");
    ASSERT_TRUE(HelpPage::open(Topic::StartPage));
    EXPECT_EQ(TestSupport::readFile(path), shipped);
}

TEST_F(HelpPageTest, APageThatCannotBeWrittenOpensNothing) {
    // The application folder's place is taken by a file.
    TestSupport::writeFile(dataHome + "/com.pebblewright.Quillmote", "not a folder");
    EXPECT_FALSE(HelpPage::open(Topic::Hook));
    EXPECT_FALSE(std::filesystem::exists(root + "/opened.log"));
}

} // namespace
