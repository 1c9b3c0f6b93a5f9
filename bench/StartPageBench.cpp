// qm-bench startpage: the time to build the start page from an index of N
// marks with use counts, URL templates (one in K), recent opens and device
// tabs; with
// --serve PORT it serves that page on loopback for --seconds S instead (for
// bench/load_startpage.sh).
#include "BenchCommand.h"
#include "MarkFiles.h"
#include "MarkGenerator.h"

#include "collection/index/Bookmarks.h"
#include "collection/model/CloudDevice.h"
#include "platform/files/UserDefaults.h"
#include "startpage/Server.h"
#include "startpage/StartPageBuilder.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

// Texts the page has to escape, added to one title in ten.
const char* const special[] = {"<b>tag</b>", "Q&A", "\"quoted\"", "it's"};

// The custom bookmarks text of n marks: one in templateEvery a URL template
// (none when 0).
std::vector<std::pair<std::string, std::string>> generate(std::size_t n, std::size_t templateEvery,
                                                          std::mt19937& rng) {
    auto pick = [&](std::size_t count) { return static_cast<std::size_t>(rng() % count); };
    std::vector<std::pair<std::string, std::string>> marks;
    marks.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::string title = realisticTitle(rng, i);
        if (pick(10) == 0)
            title += std::string(" ") + special[pick(std::size(special))];
        std::string url = realisticUrl(rng, i);
        if (templateEvery > 0 && i % templateEvery == 7)
            url += "?q=[?]";
        marks.emplace_back(title, url);
    }
    return marks;
}

int run(const BenchArgs& args) {
    const auto n = static_cast<std::size_t>(std::stoul(benchOption(args, "--marks", "10000")));
    const int runs = std::stoi(benchOption(args, "--runs", "101"));
    const int servePort = std::stoi(benchOption(args, "--serve", "0"));
    const int seconds = std::stoi(benchOption(args, "--seconds", "15"));
    const auto templateEvery =
        static_cast<std::size_t>(std::stoul(benchOption(args, "--template-every", "100")));
    std::mt19937 rng(1);

    // Settings in memory and the custom text in a private folder: nothing of
    // the user's is read or written.
    std::string folderTemplate =
        (std::filesystem::temp_directory_path() / "qm-bench-startpage-XXXXXX").string();
    const std::string folder = mkdtemp(folderTemplate.data());
    auto defaults = std::make_shared<UserDefaults>("");
    UserDefaults::setStandard(defaults);

    auto marks = generate(n, templateEvery, rng);
    setenv("HOME", folder.c_str(), 1);
    writeMarkFiles(marks, folder + "/custom.txt", folder);
    Value::Dictionary settings;
    settings["customFilePath"] = Value(folder + "/custom.txt");
    settings["homePageOpensNewTab"] = Value(true);
    for (std::size_t i = 0; i < n / 20; ++i)
        settings["useCount-" + marks[rng() % marks.size()].second] =
            Value(static_cast<std::int64_t>(1 + rng() % 40));
    Value::Array recents;
    recents.resize(std::min<std::size_t>(10, marks.size() / 3));
    for (std::size_t i = 0; i < recents.size(); ++i) {
        // Filled in place: moving a fresh Value into the list trips a false
        // maybe-uninitialized warning of GCC 12.
        Value::Dictionary& entry = recents[i].storage.emplace<Value::Dictionary>();
        entry["title"] = Value(marks[i * 3].first);
        entry["url"] = Value(marks[i * 3].second);
        entry["date"] = Value(Value::Date(std::chrono::system_clock::now()));
    }
    settings["recentOpens"] = Value(recents);
    defaults->setValues(settings);

    bool done = false;
    Bookmarks::shared().findBrowserProfiles();
    Bookmarks::shared().refresh([&](bool) { done = true; });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    for (int d = 0; d < 3; ++d) {
        std::vector<Mark> tabs;
        for (int t = 0; t < 8; ++t) {
            Mark tab;
            tab.title = marks[static_cast<std::size_t>(d * 8 + t) % marks.size()].first;
            tab.url = marks[static_cast<std::size_t>(d * 8 + t) % marks.size()].second;
            tab.source = Mark::Source::CloudTabs;
            tabs.push_back(tab);
        }
        std::string uuid = "DEVICE-" + std::to_string(d);
        cloudDevices()[uuid] =
            std::make_shared<CloudDevice>("Device " + std::to_string(d), uuid, tabs);
    }

    if (servePort > 0) {
        defaults->setInteger("webServerPortNumber", servePort);
        Server::shared().start();
        std::printf("listening %d marks %zu\n", Server::port(), Bookmarks::shared().markCount());
        std::fflush(stdout);
        QTimer::singleShot(std::chrono::seconds(seconds), [] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        Server::shared().stop();
        std::filesystem::remove_all(folder);
        return 0;
    }

    // The first page of an index matches every stored count to its marks;
    // later pages only rank.
    auto firstStart = Clock::now();
    std::size_t pageBytes = StartPageBuilder::startPageHTML().size();
    const double firstMs = millisecondsSince(firstStart);
    std::vector<double> buildMs;
    for (int i = 0; i < runs; ++i) {
        auto start = Clock::now();
        std::string page = StartPageBuilder::startPageHTML();
        buildMs.push_back(millisecondsSince(start));
    }
    // After an open: one use count changed, and only it is matched again.
    std::vector<double> afterOpenMs;
    for (int i = 0; i < runs; ++i) {
        defaults->setInteger("useCount-" + marks[rng() % marks.size()].second,
                             static_cast<std::int64_t>(1 + rng() % 40));
        auto start = Clock::now();
        std::string page = StartPageBuilder::startPageHTML();
        afterOpenMs.push_back(millisecondsSince(start));
    }
    std::vector<double> searchMs;
    for (int i = 0; i < std::min(runs, 11); ++i) {
        auto start = Clock::now();
        auto ranked = Bookmarks::shared().search(std::nullopt);
        searchMs.push_back(millisecondsSince(start));
    }
    std::filesystem::remove_all(folder);

    printFigure("marks", static_cast<double>(Bookmarks::shared().markCount()), "marks");
    if (Bookmarks::shared().markCount() == 0) {
        std::fprintf(stderr, "the index holds no marks: nothing was measured\n");
        return 1;
    }
    printFigure("page_bytes", static_cast<double>(pageBytes), "bytes");
    printFigure("page_build_first_of_index_ms", firstMs, "ms");
    printFigure("page_build_ms", median(buildMs), "ms");
    printFigure("page_build_ms_p99", percentile(buildMs, 99), "ms");
    printFigure("page_build_ms_max", percentile(buildMs, 100), "ms");
    printFigure("page_build_after_open_ms", median(afterOpenMs), "ms");
    printFigure("page_build_after_open_ms_p99", percentile(afterOpenMs, 99), "ms");
    printFigure("page_build_after_open_ms_max", percentile(afterOpenMs, 100), "ms");
    // What ranking every mark costs, as a page built from the whole list would.
    printFigure("ranked_search_ms", median(searchMs), "ms");
    return 0;
}

BenchRegistration registration("startpage",
                               "--marks N [--runs R] [--template-every K (0: none)] "
                               "[--serve PORT --seconds S]",
                               run);

} // namespace
