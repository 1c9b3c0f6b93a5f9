// Shows the FAQ window and the About window and saves screenshots of them,
// taken from the X server: run it through tests/screenshot.sh about-windows,
// which gives it a private Xvfb. The About window is taken 4 s after it was
// first shown (icon tilted and shaking, particles flowing, the movie
// playing), also with a long version text and right to left.
#include "interface/about/AboutWindowController.h"
#include "interface/about/FAQWindowController.h"
#include "platform/files/Bundle.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QStyle>
#include <QTest>

#include <cstdio>
#include <string>

namespace {

bool shootAbout(const std::string& path, Qt::LayoutDirection direction) {
    QApplication::setLayoutDirection(direction);
    AboutWindowController about;
    about.showWindow();
    about.window()->move(40, 40);
    QTest::qWait(4000);
    const bool ok = TestSupport::saveScreenshot(about.window(), path);
    about.close();
    return ok;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER SUFFIX\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1], suffix = argv[2];
    TestSupport::prepareProcessEnvironment();
    QApplication app(argc, argv);
    QApplication::setPalette(QApplication::style()->standardPalette());

    FAQWindowController faq;
    faq.showWindow();
    faq.window()->move(40, 40);
    QTest::qWait(500);
    bool ok = TestSupport::saveScreenshot(faq.window(), out + "/faq-" + suffix + ".png");
    faq.webView->setSource(QUrl("qrc:/FAQ.html#browsers"));
    QTest::qWait(300);
    ok = TestSupport::saveScreenshot(faq.window(), out + "/faq-browsers-" + suffix + ".png") && ok;
    faq.close();

    ok = shootAbout(out + "/about-" + suffix + ".png", Qt::LeftToRight) && ok;
    Bundle::infoDictionary()["CFBundleShortVersionString"] =
        std::string("12.345.678 (build 9 876 543 210) ベータ");
    ok = shootAbout(out + "/about-long-rtl-" + suffix + ".png", Qt::RightToLeft) && ok;

    TestSupport::cleanUpProcessEnvironment();
    return ok ? 0 : 1;
}
