// The FAQ window's navigation policy and the About and FAQ windows' web
// links. The desktop's opener is a stand-in first on PATH that records the
// URLs it is given.
#include "interface/about/AboutWindowController.h"
#include "interface/about/FAQWindowController.h"
#include "support/OpenerSandboxTest.h"

#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

class AboutAndFaqLinksTest : public OpenerSandboxTest {};

TEST_F(AboutAndFaqLinksTest, SecureLinksLeaveForTheBrowserAndTheRestStayInside) {
    FAQWindowController faq;
    faq.showWindow();
    ASSERT_TRUE(faq.webView);
    EXPECT_EQ(faq.webView->url(), "qrc:/FAQ.html");
    const std::string page = faq.webView->document()->toPlainText().toStdString();
    ASSERT_FALSE(page.empty());

    struct Case {
        const char* name;
        const char* target;
        const char* opened; // nullptr: allowed, nothing opened
        const char* shownAfter;
    } cases[] = {
        {"a secure link", "https://example.org/guide", "https://example.org/guide",
         "qrc:/FAQ.html"},
        {"https:// later in the address", "http://example.org/go?to=https://example.net/",
         "http://example.org/go?to=https://example.net/", "qrc:/FAQ.html"},
        {"a section of the page", "qrc:/FAQ.html#shortcuts", nullptr, "qrc:/FAQ.html#shortcuts"},
        {"a plain web link fails inside", "http://example.org/", nullptr,
         "qrc:/FAQ.html#shortcuts"},
        {"another page of the bundle", "qrc:/help-hook.html", nullptr, "qrc:/help-hook.html"},
    };
    std::size_t openedCount = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        faq.webView->setSource(QUrl(QString::fromUtf8(c.target)));
        if (c.opened) {
            auto lines = opener->opened(++openedCount);
            ASSERT_EQ(lines.size(), openedCount);
            EXPECT_EQ(lines.back(), c.opened);
        }
        EXPECT_EQ(faq.webView->url(), c.shownAfter);
    }
    // A last secure link marks the end: it is the only open after the cases'.
    faq.webView->setSource(QUrl("https://example.org/last"));
    auto lines = opener->opened(openedCount + 1);
    EXPECT_EQ(lines.size(), openedCount + 1);
    EXPECT_EQ(lines.back(), "https://example.org/last");

    // Closed and shown again: the page the user left, not reloaded.
    faq.close();
    faq.showWindow();
    EXPECT_EQ(faq.webView->url(), "qrc:/help-hook.html");
}

TEST_F(AboutAndFaqLinksTest, HelpButtonsOpenTheMakersPages) {
    FAQWindowController faq;
    faq.moreHelp();
    AboutWindowController about;
    about.window();
    about.openSupport();
    about.showHelp();
    auto lines = opener->opened(3);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "https://pebblewright.com/quillmote/");
    EXPECT_EQ(lines[1], "https://pebblewright.com/help/");
    EXPECT_EQ(lines[2], "https://pebblewright.com/help/");
}

} // namespace
