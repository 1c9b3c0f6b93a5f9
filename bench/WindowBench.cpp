// qm-bench window: how long the search window takes from a change of the
// search field to a list ready to paint its visible rows, with N bookmarks.
#include "BenchCommand.h"
#include "MarkGenerator.h"

#include "collection/clipboard/ClipboardItem.h"
#include "collection/clipboard/Database.h"
#include "collection/index/Bookmarks.h"
#include "collection/index/Constants.h"
#include "interface/search/JumpWindowController.h"
#include "platform/files/FileManager.h"
#include "platform/files/UserDefaults.h"
#include "platform/text/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>

#include <sqlite3.h>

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

// A Firefox profile's sync mirror holding these marks (the tables the
// importer reads).
void writeFirefoxProfile(const std::string& folder,
                         const std::vector<std::pair<std::string, std::string>>& marks) {
    std::filesystem::create_directories(folder + "/weave");
    sqlite3* db = nullptr;
    sqlite3_open((folder + "/weave/bookmarks.sqlite").c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT NOT NULL);"
                 "CREATE TABLE items(id INTEGER PRIMARY KEY, title TEXT, urlId INTEGER);"
                 "BEGIN",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* url = nullptr;
    sqlite3_stmt* item = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO urls VALUES (?, ?)", -1, &url, nullptr);
    sqlite3_prepare_v2(db, "INSERT INTO items VALUES (?, ?, ?)", -1, &item, nullptr);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const auto id = static_cast<sqlite3_int64>(i + 1);
        sqlite3_bind_int64(url, 1, id);
        sqlite3_bind_text(url, 2, marks[i].second.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(url);
        sqlite3_reset(url);
        sqlite3_bind_int64(item, 1, id);
        sqlite3_bind_text(item, 2, marks[i].first.c_str(), -1, SQLITE_STATIC);
        sqlite3_bind_int64(item, 3, id);
        sqlite3_step(item);
        sqlite3_reset(item);
    }
    sqlite3_finalize(url);
    sqlite3_finalize(item);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// N bookmarks like a user's, with a use count on every 50th: the first
// 200,000 in the custom bookmarks file (which holds 64 MiB), the rest in
// Firefox profiles of 200,000 each.
void writeMarks(std::size_t count) {
    constexpr std::size_t perFile = 200000;
    std::mt19937 random(42);
    UserDefaults& defaults = UserDefaults::standard();
    Value::Dictionary counts;
    std::ofstream custom(Constants::customBookmarksFileURL());
    std::vector<std::pair<std::string, std::string>> profile;
    int profiles = 0;
    auto endProfile = [&] {
        if (profile.empty())
            return;
        writeFirefoxProfile(FileManager::homeDirectory() + "/.mozilla/firefox/bench" +
                                std::to_string(profiles++),
                            profile);
        profile.clear();
    };
    for (std::size_t i = 0; i < count; ++i) {
        std::string title = realisticTitle(random, i);
        std::string url = realisticUrl(random, i);
        if (i % 50 == 0)
            counts["useCount-" + url] = Value(static_cast<std::int64_t>(random() % 20 + 1));
        if (i < perFile) {
            custom << title << "," << url << "\n";
            continue;
        }
        profile.emplace_back(std::move(title), std::move(url));
        if (profile.size() == perFile)
            endProfile();
    }
    endProfile();
    if (profiles > 0)
        counts["showFirefox"] = Value(true);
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
    index.findBrowserProfiles();
    bool refreshed = false;
    auto start = Clock::now();
    index.refresh([&](bool) { refreshed = true; });
    pumpUntil([&] { return refreshed && !index.isRefreshing(); });
    printFigure("refresh_ms", millisecondsSince(start), "ms");
    printFigure("marks", static_cast<double>(index.markCount()), "marks");
    if (index.markCount() == 0) {
        std::fprintf(stderr, "the index holds no marks: nothing to measure\n");
        return 1;
    }

    // The floor: reading the text of every mark once, lower-cased, titles and
    // URLs one after the other (what any search has to read at least).
    std::string text;
    for (const auto& mark : index.marks())
        text += Text::lower(mark.title) + '\n' + Text::lower(mark.url) + '\n';
    auto readText = [&] {
        const auto reading = Clock::now();
        volatile bool found = std::memchr(text.data(), '\x01', text.size()) != nullptr;
        (void)found;
        return millisecondsSince(reading);
    };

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
    std::vector<double> floor, keystroke, echo, action, paint, search, rows;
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
            floor.push_back(readText());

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
    printFigure("floor_ms_p50", median(floor), "ms");
    printFigure("floor_ms_p99", percentile(floor, 99), "ms");
    printFigure("keystroke_p99_per_floor", percentile(keystroke, 99) / median(floor), "x");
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
    std::vector<Bookmarks::Mark> remembered = index.search(std::nullopt);
    for (auto& m : remembered) {
        m.title.clear();
        m.source = Bookmarks::Mark::Source::Memory;
        m.date = std::chrono::system_clock::now();
    }
    controller.memoryMarks = std::move(remembered);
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
    printFigure("memory_keystroke_ms_p99", percentile(memory, 99), "ms");
    printFigure("memory_keystroke_ms_max", percentile(memory, 100), "ms");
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
