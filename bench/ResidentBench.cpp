// qm-bench resident: where the memory of an index goes. Refreshes the index
// from a Chrome bookmarks file as the program does, and prints the resident
// memory before, after the refresh, after a second refresh and after the
// freed memory is handed back to the system (malloc_trim).
#include "BenchCommand.h"

#include "collection/index/Bookmarks.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <malloc.h>

namespace {

int run(const BenchArgs& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: qm-bench resident CHROME_BOOKMARKS_FILE\n");
        return 2;
    }
    QTemporaryDir home;
    usePrivateHome(home.path().toStdString());
    const std::string profile = home.path().toStdString() + "/config/google-chrome/Default";
    std::filesystem::create_directories(profile);
    std::filesystem::copy_file(args[0], profile + "/Bookmarks");
    UserDefaults::standard().setBool("showChrome", true);

    printFigure("rss_start_mb", residentMegabytes(), "MB");
    Bookmarks& index = Bookmarks::shared();
    index.findBrowserProfiles();
    auto refresh = [&] {
        bool done = false;
        index.refresh([&](bool) { done = true; });
        runEventLoopUntil([&] { return done && !index.isRefreshing(); });
    };
    refresh();
    printFigure("marks", static_cast<double>(index.markCount()), "marks");
    if (index.markCount() == 0)
        return 1;
    runEventLoop(0.5);
    printFigure("rss_after_refresh_mb", residentMegabytes(), "MB");
    refresh();
    runEventLoop(0.5);
    printFigure("rss_after_second_refresh_mb", residentMegabytes(), "MB");
    malloc_trim(0);
    printFigure("rss_after_trim_mb", residentMegabytes(), "MB");
    struct mallinfo2 info = mallinfo2();
    printFigure("heap_in_use_mb", static_cast<double>(info.uordblks) / 1048576.0, "MB");
    printFigure("heap_free_mb", static_cast<double>(info.fordblks) / 1048576.0, "MB");
    printFigure("mmapped_mb", static_cast<double>(info.hblkhd) / 1048576.0, "MB");
    return 0;
}

BenchRegistration registration("resident", "CHROME_BOOKMARKS_FILE", run);

} // namespace
