// The FAQ page as shipped: it loads with its style sheet and image, and
// every section its links name is there; without the page the window opens
// empty.
#include "interface/about/FAQWindowController.h"

#include "support/TestSupport.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

#include <set>

namespace {

class FAQWindowControllerTest : public SandboxTest {};

TEST_F(FAQWindowControllerTest, ShippedPageLoadsWithItsResourcesAndEverySectionItLinks) {
    FAQWindowController faq;
    faq.showWindow();
    ASSERT_TRUE(faq.webView);
    EXPECT_EQ(faq.webView->url(), "qrc:/FAQ.html");
    QTextDocument* page = faq.webView->document();
    EXPECT_NE(page->toPlainText().indexOf("Memory"), -1);
    EXPECT_FALSE(page->resource(QTextDocument::ImageResource, QUrl("AppIcon.svg")).isNull());

    // The anchors in the page and the sections its links point at.
    std::set<QString> anchors, linked;
    for (QTextBlock block = page->begin(); block.isValid(); block = block.next())
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            for (const QString& name : format.anchorNames())
                anchors.insert(name);
            if (format.anchorHref().startsWith('#'))
                linked.insert(format.anchorHref().mid(1));
        }
    EXPECT_GE(linked.size(), 9u);
    for (const QString& section : linked)
        EXPECT_TRUE(anchors.count(section)) << section.toStdString();
    // The style sheet beside the page coloured the headings.
    QTextCursor heading = page->find(QStringLiteral("Which browsers are read?"));
    ASSERT_FALSE(heading.isNull());
    EXPECT_EQ(heading.charFormat().foreground().color(), QColor("#2d3a8c"));
}

TEST_F(FAQWindowControllerTest, WithoutThePageTheWindowOpensEmpty) {
    TestSupport::withdrawResources();
    FAQWindowController faq;
    faq.showWindow();
    TestSupport::restoreResources();
    ASSERT_TRUE(faq.webView);
    EXPECT_TRUE(faq.webView->document()->toPlainText().trimmed().isEmpty());
    EXPECT_TRUE(faq.window()->isVisible());
}

} // namespace
