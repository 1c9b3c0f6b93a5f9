// qm-bench memory --links N [--saves S]: the clipboard memory with N stored
// links. fetch_ms: every link read back newest first (as Memory mode asks);
// save_ms: one copied content (3 links) saved, with its commit on disk.
#include "BenchCommand.h"
#include "MarkGenerator.h"

#include "collection/clipboard/Database.h"

#include <QEventLoop>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Fills the store quickly in one transaction, as years of copying would have:
// groups of one to five links, each group a second after the one before.
bool fill(const std::string& path, long links) {
    // runMemory calls Database::setup on this path before fill, so the LinkGroup and Link tables
    // that the inserts name are expected to exist here; this raw connection writes the rows
    // through two prepared statements reused for every row.
    sqlite3* db = nullptr;
    if (sqlite3_open(path.c_str(), &db) != SQLITE_OK)
        return false;
    // All inserts go in one BEGIN and COMMIT; with autocommit each row would be a commit of its
    // own.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* group = nullptr;
    sqlite3_stmt* link = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO LinkGroup (contextStr, dateCreated, uuid) VALUES (?, ?, ?)",
                       -1, &group, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO Link (dateCreated, urlStr, uuid, groupID) VALUES (?, ?, ?, ?)",
                       -1, &link, nullptr);
    std::mt19937 rng(1);
    // Microsecond timestamps: each group adds 1'000'000, one second after the group before it.
    long long date = 1'600'000'000'000'000LL;
    long made = 0;
    // Group sizes cycle 1 to 5 through 1 + g % 5, so groups 0 to 4 hold 15 links; for 100000 links
    // that is 6666 cycles (99990), then groups of 1, 2, 3 and 4, ending exactly at 100000. The
    // inner condition cuts the last group short when links runs out.
    for (long g = 0; made < links; ++g) {
        date += 1'000'000;
        std::string text = "copied text " + std::to_string(g);
        // Adding 100000000000 keeps the last uuid field at 12 digits and distinct for each group.
        std::string uuid = "00000000-0000-4000-8000-" + std::to_string(100000000000 + g);
        sqlite3_bind_text(group, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(group, 2, date);
        sqlite3_bind_text(group, 3, uuid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(group);
        sqlite3_reset(group);
        // Read after the group's step, so the links of this group point at its rowid.
        sqlite3_int64 groupID = sqlite3_last_insert_rowid(db);
        for (long k = 0; k < 1 + g % 5 && made < links; ++k, ++made) {
            std::string url = realisticUrl(rng, static_cast<std::size_t>(made));
            // The leading 1 keeps link uuids apart from group uuids, which start with 0.
            std::string linkUuid = "10000000-0000-4000-8000-" + std::to_string(100000000000 + made);
            sqlite3_bind_int64(link, 1, date);
            sqlite3_bind_text(link, 2, url.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(link, 3, linkUuid.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(link, 4, groupID);
            sqlite3_step(link);
            sqlite3_reset(link);
        }
    }
    sqlite3_finalize(group);
    sqlite3_finalize(link);
    // Only the COMMIT's result decides what fill returns.
    bool ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

int runMemory(const BenchArgs& args) {
    long links = std::stol(benchOption(args, "--links", "100000"));
    int saves = std::stoi(benchOption(args, "--saves", "200"));
    std::string folder =
        std::filesystem::temp_directory_path() / ("qm-bench-memory-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string path = folder + "/Quillmote.sqlite";
    {
        // The block ends this Database before fill writes the file through its own connection.
        Database database(path);
        database.setup();
    }
    if (!fill(path, links)) {
        std::fprintf(stderr, "cannot fill %s\n", path.c_str());
        return 1;
    }

    // Reopened on the filled file, so the timed reads go through Database.
    Database database(path);
    database.setup();
    std::vector<double> fetches;
    std::size_t fetched = 0;
    // Nine fetches: the first is also printed alone as fetch_first_ms, and the median is the fifth
    // of them sorted.
    for (int i = 0; i < 9; ++i) {
        auto start = Clock::now();
        fetched = database.findAllLinksSortedByDateCreated(false).size();
        fetches.push_back(millisecondsSince(start));
    }
    // The sqlite3 command line reading the same rows from the same file (its
    // start included), when it is installed: the figure to stay under.
    std::vector<double> cliFetches;
    // The shell's command -v succeeds only when sqlite3 is on the PATH; otherwise cliFetches stays
    // empty and the sqlite3 figures are not printed.
    if (std::system("command -v sqlite3 >/dev/null 2>&1") == 0) {
        // Same columns and order as the fetch: newest first, ties broken by id.
        const std::string command = "sqlite3 '" + path +
                                    "' 'SELECT id, dateCreated, urlStr, groupID FROM Link ORDER BY "
                                    "dateCreated DESC, id ASC' >/dev/null";
        for (int i = 0; i < 9; ++i) {
            auto start = Clock::now();
            // A failing run ends the loop, leaving fewer samples.
            if (std::system(command.c_str()) != 0)
                break;
            cliFetches.push_back(millisecondsSince(start));
        }
    }
    std::vector<double> savesMs;
    for (int i = 0; i < saves; ++i) {
        auto item = std::make_shared<ClipboardItem>();
        item->contentsString = "bench copy " + std::to_string(i) + ": https://a.example/" +
                               std::to_string(i) + " www.b.example/x mailto:c@d.example";
        auto start = Clock::now();
        // The local loop runs until save's callback quits it, so the timing covers the whole save
        // up to its completion.
        QEventLoop answered;
        database.save(item, [&] { answered.quit(); });
        answered.exec();
        savesMs.push_back(millisecondsSince(start));
    }
    // Counted again after every save, beside the count before them.
    std::size_t after = database.findAllLinksSortedByDateCreated(false).size();

    printFigure("links", static_cast<double>(fetched), "links");
    printFigure("fetch_ms", median(fetches), "ms");
    printFigure("fetch_first_ms", fetches.front(), "ms");
    printFigure("fetch_p95_ms", percentile(fetches, 95), "ms");
    printFigure("fetch_max_ms", percentile(fetches, 100), "ms");
    if (!cliFetches.empty()) {
        printFigure("sqlite3_cli_fetch_ms", median(cliFetches), "ms");
        printFigure("sqlite3_cli_fetch_max_ms", percentile(cliFetches, 100), "ms");
        // Above 1 means the fetch is slower than the command line, whose time includes starting
        // its process.
        printFigure("fetch_per_cli", median(fetches) / median(cliFetches), "x");
    }
    printFigure("save_ms", median(savesMs), "ms");
    printFigure("save_p95_ms", percentile(savesMs, 95), "ms");
    printFigure("links_after_saves", static_cast<double>(after), "links");
    printFigure("rss_mb", residentMegabytes(), "MB");
    std::filesystem::remove_all(folder);
    // Fails unless the fetch returned exactly as many links as fill wrote.
    return fetched == static_cast<std::size_t>(links) ? 0 : 1;
}

BenchRegistration registration("memory", "--links N [--saves S]", runMemory);

} // namespace
