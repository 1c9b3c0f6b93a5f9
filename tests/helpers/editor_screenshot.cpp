// Shows the custom bookmarks editor with long, right-to-left and CJK lines and
// saves screenshots taken from the X server: with the caret in the text, and
// with a long line scrolled sideways. Run it through
// tests/screenshot.sh editor, which gives it a private Xvfb.
#include "collection/model/Constants.h"
#include "collection/sync/DataHelper.h"
#include "interface/editor/CustomBookmarksWindowController.h"
#include "platform/files/FileManager.h"
#include "platform/files/UserDefaults.h"
#include "platform/runtime/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include <cstdio>
#include <string>

namespace {

// Each line is "title,URL" and the lines are separated by "\n". The third line is long enough to
// need sideways scrolling. The others cover right-to-left, CJK, an emoji, a percent-encoded path,
// digits with commas, accents and a "[?]" placeholder.
const char* text = "GitHub issues,https://github.com/quillmote/quillmote/issues\n"
                   "Daily news digest,https://news.example.com/daily\n"
                   "A very long title that goes on and on past the edge of the window so that "
                   "the horizontal scroll bar shows,https://long.example.org/"
                   "a/very/long/path/that/keeps/going/and/going/1234567890123456789\n"
                   "أخبار اليوم,https://news.example.ae/ar/today\n"
                   "עמוד הבית,https://home.example.co.il/\n"
                   "日本語のレシピ 🍜,https://example.jp/%E3%83%AC%E3%82%B7%E3%83%94\n"
                   "中文维基百科,https://zh.wikipedia.example/wiki/首页\n"
                   "Invoice 9,876,543,210 €,https://bank.example.com/invoice/98765432109876543210\n"
                   "Café Crème – Carte du jour,https://cafe.example.fr/carte\n"
                   "Search [?] on the wiki,https://wiki.example.org/search?q=[?]\n";

} // namespace

// Returns 2 on bad usage, 0 when every screenshot was saved, and 1 when any save failed.
int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    // QT_SCALE_FACTOR=2, for example, gives the suffix "-x2" and the files editor-x2.png,
    // editor-scrolled-x2.png and so on. Unscaled runs get no suffix.
    const std::string suffix = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                   ? "-x" + qEnvironmentVariable("QT_SCALE_FACTOR").toStdString()
                                   : "";
    TestSupport::prepareProcessEnvironment();
    QApplication app(argc, argv);
    QApplication::setPalette(QApplication::style()->standardPalette());
    // A caret that stays on, so every screenshot shows it.
    QApplication::setCursorFlashTime(0);
    // The text is written before the controller is built, so the editor opens with these lines.
    TestSupport::writeFile(Constants::customBookmarksFileURL(), text);

    CustomBookmarksWindowController editor;
    editor.showWindow();
    QWidget* window = editor.window();
    // The caret and focus work only in the active window, so the code waits for activation for up
    // to 3 s.
    TestSupport::runUntil([&] { return window->isActiveWindow(); }, std::chrono::seconds(3));
    PrefsTextView* view = editor.bookmarksTextView;
    view->setFocus();
    // Down moves the caret to the second line, and EndOfWord leaves it inside that line's text.
    view->moveCursor(QTextCursor::Down);
    view->moveCursor(QTextCursor::EndOfWord);
    // Each later save is written as "save && ok", so the save always runs first and no screenshot
    // is skipped after an earlier failure.
    bool ok = TestSupport::saveScreenshot(window, out + "/editor" + suffix + ".png");

    // One more Down reaches the long third line, and EndOfLine scrolls the view sideways to its
    // end.
    view->moveCursor(QTextCursor::Down);
    view->moveCursor(QTextCursor::EndOfLine);
    ok = TestSupport::saveScreenshot(window, out + "/editor-scrolled" + suffix + ".png") && ok;

    editor.close();

    // A file that could not be read, under a long right-to-left and CJK name.
    const std::string folder = FileManager::applicationSupportDirectory() + "/bookmarks";
    FileManager::createDirectory(folder);
    // The file name mixes Arabic, Chinese and Latin text.
    const std::string odd =
        folder + "/قائمة الإشارات الخاصة 我的书签列表 with a rather long name.txt";
    // This is stored before the next controller is made, so the custom path points at the file
    // written just below.
    UserDefaults::standard().setString("customFilePath", odd);
    // The lone \xE9 byte is not valid UTF-8.
    TestSupport::writeFile(odd, "Caf\xE9,https://cafe.example/\n");
    {
        // The braces end each controller's life before the next one is set up.
        CustomBookmarksWindowController unreadable;
        unreadable.showWindow();
        TestSupport::runUntil([&] { return unreadable.window()->isActiveWindow(); },
                              std::chrono::seconds(3));
        ok = TestSupport::saveScreenshot(unreadable.window(),
                                         out + "/editor-unreadable" + suffix + ".png") &&
             ok;
        unreadable.close();
    }

    // Copies kept aside, the newest after unsaved edits met a newer text.
    TestSupport::writeFile(odd, text);
    // This keeps three copies aside, "Older copy 0" to "Older copy 2", before the window opens.
    for (int i = 0; i < 3; ++i)
        DataHelper::shared().keepAside("Older copy " + std::to_string(i) + ",https://a.example/\n");
    {
        CustomBookmarksWindowController kept;
        kept.showWindow();
        TestSupport::runUntil([&] { return kept.window()->isActiveWindow(); },
                              std::chrono::seconds(3));
        kept.bookmarksTextView->setFocus();
        // The typed text leaves unsaved edits in the view.
        QTest::keyClicks(kept.bookmarksTextView, "Typed here ");
        // New data is announced while the edits are still unsaved.
        NotificationCenter::defaultCenter().post(Constants::cloudKitGotNewDataNotification);
        // Wait until the notice mentions the unsaved edits, then pump 200 ms more so it is drawn
        // before the shot.
        TestSupport::runUntil([&] { return kept.noticeText().contains("unsaved"); },
                              std::chrono::seconds(3));
        TestSupport::pump(std::chrono::milliseconds(200));
        ok = TestSupport::saveScreenshot(kept.window(), out + "/editor-kept" + suffix + ".png") &&
             ok;
        kept.close();
    }

    // Cleanup runs whatever the outcome of the saves.
    TestSupport::cleanUpProcessEnvironment();
    return ok ? 0 : 1;
}
