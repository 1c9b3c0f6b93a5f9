// Start page template links: "quillmote://" and the digest of a template's
// title and URL open the URL template window for that template.
#include "interface/app/AppDelegate.h"
#include "interface/template/InputWindowController.h"
#include "startpage/StartPageBuilder.h"
#include "support/BookmarksSupport.h"
#include "support/TestSupport.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

class TemplateLinkTest : public SandboxTest {};

TEST_F(TemplateLinkTest, AKnownDigestOpensItsTemplateAndNothingElseDoes) {
    TestSupport::loadCustomBookmarks("Search,https://search.example/?q=[?]\n"
                                     "Maps,https://maps.example/[?]/[?]\n"
                                     "Plain,https://plain.example/\n");
    AppDelegate app;
    QWidget* window = app.inputWindowController->window();
    const std::string maps = StartPageBuilder::MD5String("Maps:https://maps.example/[?]/[?]");
    const std::string plain = StartPageBuilder::MD5String("Plain:https://plain.example/");

    for (const std::string& link :
         {"quillmote://" + StartPageBuilder::MD5String("Unknown:https://x.example/[?]"),
          "quillmote://" + plain, // a bookmark that is no template
          "quillmote://" + maps.substr(1), "quillmote://" + maps + "0", "quillmote:" + maps,
          "quillmote:///" + maps, "https://" + maps, "quillmote://" + maps + "?x=1",
          "quillmote://" + maps.substr(0, 31) + "G", std::string("quillmote://"),
          // A link handed over by another start is outside input, of any length.
          "quillmote://" + std::string(100000, 'a'),
          "quillmote://" + maps + std::string(100000, '/'), std::string(100000, 'q')}) {
        SCOPED_TRACE(link.substr(0, 60));
        app.openTemplateLink(link);
        EXPECT_FALSE(window->isVisible());
        EXPECT_FALSE(app.inputWindowController->urlStr);
    }

    struct Case {
        std::string link;
        std::string opens;
    };
    const Case cases[] = {
        {"quillmote://" + maps, "https://maps.example/[?]/[?]"},
        {"QuillMote://" + maps, "https://maps.example/[?]/[?]"},
        // Browsers may add a slash, or write the digest in lower case.
        {"quillmote://" + QString::fromStdString(maps).toLower().toStdString() + "/",
         "https://maps.example/[?]/[?]"},
        {"quillmote://" + StartPageBuilder::MD5String("Search:https://search.example/?q=[?]"),
         "https://search.example/?q=[?]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        app.openTemplateLink(c.link);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(app.inputWindowController->urlStr, c.opens);
        // Above every other window, as from the search window.
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        window->hide();
    }
}

} // namespace
