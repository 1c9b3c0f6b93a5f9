// qm-bench window: how long the search window takes from a change of the
// search field to a list ready to paint its visible rows, with N bookmarks.
#include "BenchCommand.h"
#include "MarkGenerator.h"

#include "collection/clipboard/ClipboardItem.h"
#include "collection/clipboard/Database.h"
#include "collection/index/Bookmarks.h"
#include "collection/index/Constants.h"
#include "interface/search/JumpWindowController.h"
#include "platform/files/UserDefaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// N custom bookmarks like a user's, with a use count on every 50th.
void writeMarks(std::size_t count) {
    std::mt19937 random(42);
    std::ofstream out(Constants::customBookmarksFileURL());
    UserDefaults& defaults = UserDefaults::standard();
    Value::Dictionary counts;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string title = realisticTitle(random, i);
        const std::string url = realisticUrl(random, i);
        out << title << "," << url << "\n";
        if (i % 50 == 0)
            counts["useCount-" + url] = Value(static_cast<std::int64_t>(random() % 20 + 1));
    }
    defaults.setValues(counts);
}

// Calls back for every event of the objects it watches.
class EventWatcher : public QObject {
public:
    explicit EventWatcher(std::function<void(QEvent*)> seen) : seen(std::move(seen)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        seen(event);
        return false;
    }

private:
    std::function<void(QEvent*)> seen;
};

void pumpUntil(const std::function<bool()>& condition) {
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

int run(const BenchArgs& args) {
    const auto count = static_cast<std::size_t>(std::stoul(benchOption(args, "--marks", "100000")));
    const bool fuzzy = benchFlag(args, "--fuzzy");

    // A private home, so the figures never touch the user's settings.
    QTemporaryDir home;
    usePrivateHome(home.path().toStdString());
    UserDefaults::standard().setBool("fuzzySearch", fuzzy);
    UserDefaults::standard().setBool("showBrowserIcon", true);
    UserDefaults::standard().setBool("showOpenCount", true);
    QDir().mkpath(QString::fromStdString(Constants::appSupportDirectory()));
    writeMarks(count);

    Bookmarks& index = Bookmarks::shared();
    bool refreshed = false;
    auto start = Clock::now();
    index.refresh([&](bool) { refreshed = true; });
    pumpUntil([&] { return refreshed && !index.isRefreshing(); });
    printFigure("refresh_ms", millisecondsSince(start), "ms");
    printFigure("marks", static_cast<double>(index.markCount()), "marks");

    JumpWindowController controller;
    controller.mode = JumpWindowController::Mode::Browser;
    controller.showWindow(nullptr);
    QCoreApplication::processEvents();
    FuckingSearchField* field = controller.searchField;
    ArrowTableView* table = controller.tableView;

    // The user types, corrects and types again; every change is one sample.
    const std::vector<std::string> typed = {"n",
                                            "ne",
                                            "new",
                                            "news",
                                            "news ",
                                            "news d",
                                            "news da",
                                            "news d",
                                            "news ",
                                            "news",
                                            "new",
                                            "ne",
                                            "n",
                                            "",
                                            "p",
                                            "py",
                                            "pyt",
                                            "pyth",
                                            "python",
                                            "python t",
                                            "",
                                            "m",
                                            "ma",
                                            "map",
                                            "maps",
                                            "x",
                                            "xq",
                                            "",
                                            "\xD0\xBA",
                                            "\xD0\xBA\xD0\xBD",
                                            "\xD0\xBA\xD0\xBD\xD0\xB8",
                                            "",
                                            "\xE6\x9D\xB1",
                                            "\xE6\x9D\xB1\xE4\xBA\xAC",
                                            ""};
    std::vector<double> keystroke, echo, action, paint, search, rows;
    // When the field paints the typed character.
    std::optional<Clock::time_point> echoed;
    EventWatcher watcher([&](QEvent* event) {
        if (event->type() == QEvent::Paint && !echoed)
            echoed = Clock::now();
    });
    field->installEventFilter(&watcher);
    for (int round = 0; round < 3; ++round) {
        for (const std::string& text : typed) {
            const QString q = QString::fromStdString(text);
            echoed.reset();
            start = Clock::now();
            field->setText(q);
            emit field->textEdited(q);
            action.push_back(millisecondsSince(start));
            if (echoed)
                echo.push_back(std::chrono::duration<double, std::milli>(*echoed - start).count());
            // Painting the viewport builds the row view of every visible row.
            const auto painting = Clock::now();
            table->viewport()->repaint();
            paint.push_back(millisecondsSince(painting));
            keystroke.push_back(millisecondsSince(start));
            rows.push_back(static_cast<double>(controller.marks.size()));

            start = Clock::now();
            auto found = index.search(controller.filter);
            search.push_back(millisecondsSince(start));
        }
    }
    field->removeEventFilter(&watcher);
    // Keystroke: from the change of the field to the visible rows painted,
    // freeing the last list included, over first letters, later letters and
    // emptied fields together.
    printFigure("keystroke_ms_p50", median(keystroke), "ms");
    printFigure("keystroke_ms_p90", percentile(keystroke, 90), "ms");
    printFigure("keystroke_ms_p99", percentile(keystroke, 99), "ms");
    printFigure("keystroke_ms_max", percentile(keystroke, 100), "ms");
    // Echo: from the change of the field to the typed character painted.
    printFigure("echo_ms_p99", echo.empty() ? -1 : percentile(echo, 99), "ms");
    printFigure("action_ms", median(action), "ms");
    printFigure("paint_ms", median(paint), "ms");
    printFigure("index_search_ms", median(search), "ms");
    printFigure("rows_median", median(rows), "rows");

    // Memory mode filters the remembered URLs in memory: as many of them.
    controller.mode = JumpWindowController::Mode::Memory;
    controller.showWindow(nullptr);
    controller.memoryMarks = index.search(std::nullopt);
    for (auto& m : controller.memoryMarks) {
        m.title.clear();
        m.source = Bookmarks::Mark::Source::Memory;
        m.date = std::chrono::system_clock::now();
    }
    std::vector<double> memory, memoryPaint;
    for (const std::string& text : typed) {
        const QString q = QString::fromStdString(text);
        start = Clock::now();
        field->setText(q);
        emit field->textEdited(q);
        const auto painting = Clock::now();
        table->viewport()->repaint();
        memoryPaint.push_back(millisecondsSince(painting));
        memory.push_back(millisecondsSince(start));
    }
    printFigure("memory_keystroke_ms", median(memory), "ms");
    printFigure("memory_paint_ms", median(memoryPaint), "ms");

    // Showing Memory mode reads every remembered link from the store.
    const auto links = static_cast<std::size_t>(std::stoul(benchOption(args, "--links", "0")));
    if (links > 0) {
        Database& database = Database::shared();
        std::mt19937 linkRandom(7);
        database.setup();
        for (std::size_t stored = 0; stored < links;) {
            auto item = std::make_shared<ClipboardItem>();
            std::string text;
            for (int i = 0; i < 100 && stored < links; ++i, ++stored)
                text += realisticUrl(linkRandom, stored) + " ";
            item->contentsString = text;
            QEventLoop answered;
            database.save(item, [&] { answered.quit(); });
            answered.exec();
        }
        field->clear();
        emit field->textEdited(QString());
        std::vector<double> shows;
        for (int round = 0; round < 5; ++round) {
            start = Clock::now();
            controller.showWindow(nullptr);
            table->viewport()->repaint();
            shows.push_back(millisecondsSince(start));
        }
        printFigure("memory_links", static_cast<double>(controller.memoryMarks.size()), "links");
        printFigure("memory_show_ms", median(shows), "ms");
    }
    printFigure("rss_mb", residentMegabytes(), "MB");
    return 0;
}

BenchRegistration registration("window", "[--marks N] [--fuzzy] [--links N]", run);

} // namespace
