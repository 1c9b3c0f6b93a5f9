// Shows the search window in both modes with a few dozen entries and saves a
// screenshot of each, taken from the X server: run it through
// tests/screenshot.sh search-window, which gives it a private Xvfb.
#include "collection/index/Bookmarks.h"
#include "collection/model/Constants.h"
#include "interface/search/JumpWindowController.h"
#include "interface/template/InputWindowController.h"
#include "platform/files/UserDefaults.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The table has 34 title and URL pairs. The memory screenshot below takes the first 24 URLs, so
// the table must keep at least 24 entries.
const char* bookmarks[][2] = {
    {"GitHub issues", "https://github.com/quillmote/quillmote/issues"},
    {"עיתון הבוקר – חדשות היום", "https://news.example.co.il/חדשות"},
    {"الأخبار اليومية من البيت", "https://akhbar.example/اليوم"},
    {"日本語のニュース 毎日の天気予報 hoshi", "https://tenki.example.jp/hoshi"},
    {"Grafana dashboards for the production Kubernetes cluster: night shift on-call overview and "
     "history of incidents",
     "https://grafana.example.io/d/abcdef/dashboard/overview?orgId=1&from=now-7d&to=now&"
     "refresh=30s&var-datasource=prometheus&var-cluster=production"},
    {"Night Hawk flight notes", "https://notes.example.org/graphs/night-hawk"},
    {"Daily news digest", "https://news.example.com/daily"},
    {"Weather in Lisbon", "https://weather.example.com/lisbon"},
    {"Team sprint board", "https://board.example.com/team/sprint-42"},
    {"Recipe: green curry", "https://cooking.example.net/green-curry"},
    {"Design review notes", "https://docs.example.com/design/review"},
    {"Bank statements", "https://bank.example.com/statements"},
    {"Grafana dashboards", "https://grafana.example.io/d/overview"},
    {"Hacker news", "https://news.ycombinator.example/"},
    {"Maps: Porto to Braga", "https://maps.example.com/route/porto-braga"},
    {"Music for focus", "https://music.example.com/playlist/focus"},
    {"Search [?] on the wiki", "https://wiki.example.org/search?q=[?]"},
    {"Graph theory course", "https://course.example.edu/graph-theory"},
    {"Household budget", "https://sheets.example.com/household"},
    {"Cloud status page", "https://status.example.cloud/"},
    {"Photo archive 2024", "https://photos.example.com/2024"},
    {"Garden planting calendar", "https://garden.example.org/calendar"},
    {"Build pipeline", "https://ci.example.com/quillmote/pipelines"},
    {"Language reference", "https://docs.example.dev/reference/language"},
    {"Conference schedule", "https://conf.example.com/schedule"},
    {"Travel: rail passes", "https://rail.example.eu/passes"},
    {"Health insurance portal", "https://insurance.example.com/portal"},
    {"Sports results", "https://sport.example.com/results"},
    {"Stock market overview", "https://markets.example.com/overview"},
    {"Forum: keyboard layouts", "https://forum.example.org/t/keyboard-layouts"},
    {"Online shop cart", "https://shop.example.com/cart"},
    {"Writing style guide", "https://guide.example.com/style"},
    {"Server deploy log", "https://deploy.example.com/log"},
    {"Paper: fast fuzzy search", "https://papers.example.org/fast-fuzzy-search"},
};

} // namespace

int main(int argc, char* argv[]) {
    // Only "rtl" is accepted as a second argument, and any argument after it is ignored.
    if (argc < 2 || (argc > 2 && std::string(argv[2]) != "rtl")) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER [rtl]\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    TestSupport::prepareProcessEnvironment();
    QApplication app(argc, argv);
    QApplication::setPalette(QApplication::style()->standardPalette());
    // A right-to-left desktop mirrors the rows.
    if (argc > 2)
        QApplication::setLayoutDirection(Qt::RightToLeft);

    // The custom bookmarks text has one "title,URL" line for each entry of the table.
    std::string customText;
    for (const auto& mark : bookmarks)
        customText += std::string(mark[0]) + "," + mark[1] + "\n";
    TestSupport::writeFile(Constants::customBookmarksFileURL(), customText);
    UserDefaults& defaults = UserDefaults::standard();
    defaults.setBool("fuzzySearch", true);
    defaults.setBool("showBrowserIcon", true);
    defaults.setBool("showOpenCount", true);
    // Use counts are keyed as "useCount-" followed by the exact URL. They run from 1 to 987654321
    // so that small and very large counts both show.
    defaults.setInteger("useCount-https://github.com/quillmote/quillmote/issues", 12);
    defaults.setInteger("useCount-https://notes.example.org/graphs/night-hawk", 1);
    defaults.setInteger("useCount-https://news.example.com/daily", 5);
    defaults.setInteger("useCount-https://news.example.co.il/חדשות", 1234);
    defaults.setInteger("useCount-https://akhbar.example/اليوم", 987654321);
    // This key must match the long table URL character for character. Both are built from adjacent
    // literals that join into the same string.
    defaults.setInteger("useCount-https://grafana.example.io/d/abcdef/dashboard/overview?orgId=1&"
                        "from=now-7d&to=now&refresh=30s&var-datasource=prometheus&var-cluster="
                        "production",
                        42);

    bool refreshed = false;
    // The index is refreshed, and the window is shown only after the completion callback has set
    // the flag.
    Bookmarks::shared().refresh([&](bool) { refreshed = true; });
    TestSupport::runUntil([&] { return refreshed; });

    JumpWindowController controller;
    // The mode is set before showWindow, so the window opens as the browser bookmark search.
    controller.mode = JumpWindowController::Mode::Browser;
    controller.showWindow(nullptr);
    QWidget* window = controller.window();
    TestSupport::runUntil([&] { return window->isActiveWindow(); }, std::chrono::seconds(3));
    // With fuzzy search on, "gh" keeps the rows whose text matches it.
    QTest::keyClicks(controller.searchField, "gh");
    // The custom file gives custom marks only; dress a few rows as browser
    // bookmarks so the source icons show as they do with browsers' files.
    using Source = Mark::Source;
    const std::vector<std::vector<Source>> sources = {{Source::Chrome, Source::Safari},
                                                      {Source::Firefox},
                                                      {Source::Brave, Source::Edge},
                                                      {Source::CloudTabs},
                                                      {Source::Hook}};
    // The loop stops at whichever is shorter, the filtered rows or the five source lists, so a
    // query that matches fewer rows is still fine.
    for (std::size_t i = 0; i < controller.marks.size() && i < sources.size(); ++i) {
        // The sources are cleared first, so each row shows only the sources listed for it.
        controller.marks[i].combinedSources = {};
        for (Source s : sources[i])
            controller.marks[i].combinedSources.insert(s);
    }
    // The marks were changed in place, so the table is asked to repaint.
    controller.tableView->viewport()->update();
    // One Down key goes to the search field and a second goes to the table, so the selection moves
    // before the screenshot.
    QTest::keyClick(controller.searchField, Qt::Key_Down);
    QTest::keyClick(controller.tableView, Qt::Key_Down);
    bool ok = TestSupport::saveScreenshot(window, out + "/search-window-browser.png");

    // Every row (right-to-left, CJK, long titles, large counts), then
    // highlights inside Hebrew and Arabic titles.
    const std::pair<const char*, const char*> queries[] = {
        {"", "all"}, {"\u05D1\u05E7\u05E8", "hebrew"}, {"\u062E\u0628\u0631", "arabic"}};
    for (const auto& [query, name] : queries) {
        const QString text = QString::fromUtf8(query);
        controller.searchField->setText(text);
        // QLineEdit::setText does not emit textEdited, so the signal is emitted by hand to run the
        // filtering that typing would start.
        emit controller.searchField->textEdited(text);
        ok = TestSupport::saveScreenshot(window, out + "/search-window-browser-" + name + ".png") &&
             ok;
    }

    controller.close();
    // The code waits for any refresh to finish before the same controller is reused.
    TestSupport::runUntil([&] { return !Bookmarks::shared().isRefreshing(); });
    // The query and the filter are cleared so that the memory mode starts with no leftover search.
    controller.searchField->clear();
    controller.filter.reset();
    controller.mode = JumpWindowController::Mode::Memory;
    // The same controller is shown again, so the earlier window pointer is still the window to
    // wait for and to grab.
    controller.showWindow(nullptr);
    TestSupport::runUntil([&] { return window->isActiveWindow(); }, std::chrono::seconds(3));
    // Remembered clipboard URLs, newest first.
    auto now = std::chrono::system_clock::now();
    controller.memoryMarks.clear();
    // i runs from 0 to 23, and each mark is dated 37·i²+3 minutes back. That gives 3, 40 and 151
    // minutes for i = 0, 1 and 2, and 19576 minutes, about 13.6 days, for i = 23. Index order is
    // therefore newest first.
    for (std::size_t i = 0; i < 24; ++i) {
        Mark m;
        m.url = bookmarks[i][1];
        m.source = Source::Memory;
        m.date = now - std::chrono::minutes(37 * i * i + 3);
        controller.memoryMarks.push_back(m);
    }
    // Nearly all of the URLs contain "exa", so the filtered list stays long.
    QTest::keyClicks(controller.searchField, "exa");
    ok = TestSupport::saveScreenshot(window, out + "/search-window-memory.png") && ok;

    controller.close();

    // The URL template window with a template longer than the window.
    InputWindowController input;
    // The template is longer than the window and has two "[?]" placeholders.
    input.urlStr = "https://grafana.example.io/d/abcdef/dashboard/overview?orgId=1&from=now-7d&"
                   "to=now&refresh=30s&var-datasource=prometheus&var-cluster=production&"
                   "filter=[?]&team=[?]";
    input.setWindowLevel(101);
    input.showWindow(nullptr);
    QWidget* inputWindow = input.window();
    TestSupport::runUntil([&] { return inputWindow->isActiveWindow(); }, std::chrono::seconds(3));
    // Tab moves the focus on from whichever widget holds it when the window opens.
    QTest::keyClick(inputWindow->focusWidget(), Qt::Key_Tab);
    ok = TestSupport::saveScreenshot(inputWindow, out + "/template-window-long.png") && ok;

    // The return value is 0 only if all six screenshots were saved.
    TestSupport::cleanUpProcessEnvironment();
    return ok ? 0 : 1;
}
