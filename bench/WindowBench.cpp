// qm-bench window: how long the search window takes from a change of the
// search field to a list ready to paint its visible rows, with N bookmarks.
#include "BenchCommand.h"
#include "MarkFiles.h"
#include "MarkGenerator.h"

#include "collection/clipboard/ClipboardItem.h"
#include "collection/clipboard/Database.h"
#include "collection/index/Bookmarks.h"
#include "collection/model/Constants.h"
#include "interface/search/JumpWindowController.h"
#include "platform/files/FileManager.h"
#include "platform/files/UserDefaults.h"
#include "platform/text/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// N custom bookmarks like a user's, with a use count on every 50th, spread
// over the custom file and Firefox profiles (MarkFiles).
void writeMarks(std::size_t count) {
    // The fixed seed makes every run write the same titles, URLs and use counts, so figures from
    // different runs measure the same bookmarks.
    std::mt19937 random(42);
    Value::Dictionary counts;
    std::vector<std::pair<std::string, std::string>> marks;
    marks.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string title = realisticTitle(random, i);
        std::string url = realisticUrl(random, i);
        // Marks 0, 50, 100 and so on get a count. With the default 100000 marks that is 2000
        // counts, each from 1 to 20 (random() % 20 + 1).
        if (i % 50 == 0)
            counts["useCount-" + url] = Value(static_cast<std::int64_t>(random() % 20 + 1));
        marks.emplace_back(std::move(title), std::move(url));
    }
    // The counts go into the settings under "useCount-" plus the URL, not into the bookmark files.
    UserDefaults::standard().setValues(counts);
    writeMarkFiles(marks, Constants::customBookmarksFileURL(), FileManager::homeDirectory());
}

// Calls back for every event of the objects it watches.
class EventWatcher : public QObject {
public:
    // The callback is kept and run for every event that reaches a watched object.
    explicit EventWatcher(std::function<void(QEvent*)> onEvent) : seen(std::move(onEvent)) {}
    bool eventFilter(QObject*, QEvent* event) override {
        seen(event);
        // Returning false passes the event on unchanged, so watching never alters what the field
        // does or paints.
        return false;
    }

private:
    std::function<void(QEvent*)> seen;
};

// Handles events in slices of at most 10 ms until the condition holds. It never returns if the
// condition never becomes true.
void pumpUntil(const std::function<bool()>& condition) {
    while (!condition())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

int run(const BenchArgs& args) {
    // The default is 100000 marks. A value that std::stoul cannot read throws and ends the run.
    const auto count = static_cast<std::size_t>(std::stoul(benchOption(args, "--marks", "100000")));
    const bool fuzzy = benchFlag(args, "--fuzzy");

    // A private home, so the figures never touch the user's settings.
    QTemporaryDir home;
    // This must come before any settings are written, so they land in the temporary folder, which
    // QTemporaryDir removes when run returns.
    usePrivateHome(home.path().toStdString());
    UserDefaults::standard().setBool("fuzzySearch", fuzzy);
    UserDefaults::standard().setBool("showBrowserIcon", true);
    UserDefaults::standard().setBool("showOpenCount", true);
    // Creates the application support folder, with any parents, before writeMarks writes into the
    // private home.
    QDir().mkpath(QString::fromStdString(Constants::appSupportDirectory()));
    writeMarks(count);

    Bookmarks& index = Bookmarks::shared();
    // Profiles are looked up after writeMarks has written them, so the refresh below reads the
    // generated files.
    index.findBrowserProfiles();
    bool refreshed = false;
    auto start = Clock::now();
    index.refresh([&](bool) { refreshed = true; });
    // Waits for both the refresh callback and the index to report it is no longer refreshing
    // before the time is taken.
    pumpUntil([&] { return refreshed && !index.isRefreshing(); });
    printFigure("refresh_ms", millisecondsSince(start), "ms");
    printFigure("marks", static_cast<double>(index.markCount()), "marks");
    // An empty index leaves nothing to filter, so the run stops with exit status 1 before any
    // window is made.
    if (index.markCount() == 0) {
        std::fprintf(stderr, "the index holds no marks: nothing to measure\n");
        return 1;
    }

    // The floor: reading the text of every mark once, lower-cased, titles and
    // URLs a line each, finding the query in it (the lines that hold it are
    // counted; each line is read up to its first hit). No search can do less.
    std::string allText;
    // The text is built once, outside any timing, so each floor sample times only the scan.
    for (const auto& mark : index.marks())
        allText += Text::lower(mark.title) + '\n' + Text::lower(mark.url) + '\n';
    auto scanText = [&](const std::string& query) {
        const std::string needle = Text::lower(Text::trimmed(query));
        const auto reading = Clock::now();
        std::size_t lines = 0;
        const char* at = allText.data();
        const char* end = allText.data() + allText.size();
        if (needle.empty()) {
            lines = std::memchr(at, '\x01', allText.size()) != nullptr;
        } else {
            // After each hit the scan jumps past the next line feed, so a line counts once however
            // often it holds the needle. For example, "news news\n" with needle "news" counts 1.
            while (const void* hit = memmem(at, static_cast<std::size_t>(end - at), needle.data(),
                                            needle.size())) {
                ++lines;
                const void* next = std::memchr(
                    hit, '\n', static_cast<std::size_t>(end - static_cast<const char*>(hit)));
                // A hit on the last line, with no line feed after it, ends the scan.
                if (!next)
                    break;
                at = static_cast<const char*>(next) + 1;
            }
        }
        // Storing the count through a volatile keeps the scan's result in use, so the loop is not
        // dropped as having no effect.
        volatile std::size_t counted = lines;
        (void)counted;
        return millisecondsSince(reading);
    };

    JumpWindowController controller;
    controller.mode = JumpWindowController::Mode::Browser;
    controller.showWindow(nullptr);
    // Events are handled once after showing, so the window is set up before the first timed
    // change.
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
    // Typed holds 35 texts and is typed in 3 rounds, so each vector gets 105 samples. Echo gets
    // one only when the field paints during the change.
    std::vector<double> floor, keystroke, echo, action, paint, search, rows;
    // When the field paints the typed character.
    std::optional<Clock::time_point> echoed;
    EventWatcher watcher([&](QEvent* event) {
        // Only the first paint after each reset is kept, which is the echo of that change.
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
            // Setting the text by hand does not send the signal a user's edit sends, so textEdited
            // is emitted to drive the controller as typing would.
            emit field->textEdited(q);
            action.push_back(millisecondsSince(start));
            // If the field did not paint during the change, no echo sample is taken for it.
            if (echoed)
                echo.push_back(std::chrono::duration<double, std::milli>(*echoed - start).count());
            // Painting the viewport builds the row view of every visible row.
            const auto painting = Clock::now();
            // repaint() paints at once rather than scheduling a paint, so the time covers building
            // the visible rows.
            table->viewport()->repaint();
            paint.push_back(millisecondsSince(painting));
            keystroke.push_back(millisecondsSince(start));
            // The number of rows the controller kept after filtering for this text.
            rows.push_back(static_cast<double>(controller.marks.size()));
            floor.push_back(scanText(text));

            start = Clock::now();
            // The index is searched with the controller's filter and timed apart from the
            // keystroke. The result is not used.
            auto found = index.search(controller.filter);
            search.push_back(millisecondsSince(start));
        }
    }
    // Echo timing ends here, so Memory mode's changes record no echo.
    field->removeEventFilter(&watcher);
    // Keystroke: from the change of the field to the visible rows painted,
    // freeing the last list included, over first letters, later letters and
    // emptied fields together.
    printFigure("keystroke_ms_p50", median(keystroke), "ms");
    printFigure("keystroke_ms_p90", percentile(keystroke, 90), "ms");
    printFigure("keystroke_ms_p99", percentile(keystroke, 99), "ms");
    printFigure("keystroke_ms_max", percentile(keystroke, 100), "ms");
    printFigure("floor_ms_p50", median(floor), "ms");
    printFigure("floor_ms_p99", percentile(floor, 99), "ms");
    // For example, a keystroke p99 of 12 ms over a floor p99 of 3 ms prints 4 x.
    printFigure("keystroke_p99_per_floor_p99", percentile(keystroke, 99) / percentile(floor, 99),
                "x");
    printFigure("index_search_p99_per_floor_p99", percentile(search, 99) / percentile(floor, 99),
                "x");
    // Echo: from the change of the field to the typed character painted.
    printFigure("echo_ms_p99", echo.empty() ? -1 : percentile(echo, 99), "ms");
    printFigure("action_ms", median(action), "ms");
    printFigure("paint_ms", median(paint), "ms");
    printFigure("index_search_ms", median(search), "ms");
    printFigure("index_search_ms_p99", percentile(search, 99), "ms");
    printFigure("rows_median", median(rows), "rows");

    // Memory mode filters the remembered URLs in memory: as many of them.
    controller.mode = JumpWindowController::Mode::Memory;
    controller.showWindow(nullptr);
    // Every mark the index returns for no filter becomes a remembered link, with no title and
    // dated now.
    std::vector<Mark> remembered = index.search(std::nullopt);
    for (auto& m : remembered) {
        m.title.clear();
        m.source = Mark::Source::Memory;
        m.date = std::chrono::system_clock::now();
    }
    controller.memoryMarks = std::move(remembered);
    std::vector<double> memory, memoryPaint;
    // One round only: 35 samples per figure.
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
    printFigure("memory_keystroke_ms_p99", percentile(memory, 99), "ms");
    printFigure("memory_keystroke_ms_max", percentile(memory, 100), "ms");
    printFigure("memory_paint_ms", median(memoryPaint), "ms");

    // Showing Memory mode reads every remembered link from the store.
    const auto links = static_cast<std::size_t>(std::stoul(benchOption(args, "--links", "0")));
    if (links > 0) {
        Database& database = Database::shared();
        std::mt19937 linkRandom(7);
        database.setup();
        // stored advances inside the inner loop, which packs up to 100 URLs into one item. For
        // example, 250 links give items of 100, 100 and 50 URLs.
        for (std::size_t stored = 0; stored < links;) {
            auto item = std::make_shared<ClipboardItem>();
            std::string text;
            for (int i = 0; i < 100 && stored < links; ++i, ++stored)
                text += realisticUrl(linkRandom, stored) + " ";
            item->contentsString = text;
            QEventLoop answered;
            database.save(item, [&] { answered.quit(); });
            // Each save is waited for before the next item is built, so items are stored one at a
            // time.
            answered.exec();
        }
        field->clear();
        // Clearing the field and emitting the edit leaves an empty filter for the timed shows.
        emit field->textEdited(QString());
        std::vector<double> shows;
        // Five shows, each timed up to the visible rows painted.
        for (int round = 0; round < 5; ++round) {
            start = Clock::now();
            controller.showWindow(nullptr);
            table->viewport()->repaint();
            shows.push_back(millisecondsSince(start));
        }
        // Counts what showing Memory mode left in memoryMarks after reading the store.
        printFigure("memory_links", static_cast<double>(controller.memoryMarks.size()), "links");
        printFigure("memory_show_ms", median(shows), "ms");
    }
    printFigure("rss_mb", residentMegabytes(), "MB");
    return 0;
}

// Registers "window" during static initialisation, so main finds it by name.
BenchRegistration registration("window", "[--marks N] [--fuzzy] [--links N]", run);

} // namespace
