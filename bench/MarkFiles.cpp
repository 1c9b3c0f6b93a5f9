// Generated marks written as the files a refresh reads.
#include "MarkFiles.h"

#include "platform/files/UserDefaults.h"

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace {

// Caps the lines of the custom file and the marks of each Firefox profile alike.
constexpr std::size_t perFile = 200000;

// A Firefox profile's sync mirror holding these marks (the tables the
// importer reads).
void writeFirefoxProfile(const std::string& folder,
                         const std::pair<std::string, std::string>* marks, std::size_t count) {
    // Each mark gets the same id, counted from 1, in urls and items, and its item's urlId points
    // at that url; all inserts share one transaction.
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
    for (std::size_t i = 0; i < count; ++i) {
        const auto id = static_cast<sqlite3_int64>(i + 1);
        sqlite3_bind_int64(url, 1, id);
        // SQLITE_STATIC binds without a copy, which holds because each string stays in marks past
        // the step and reset.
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

} // namespace

// The custom file takes the first marks as "title,URL" lines, and the rest go to profiles bench0,
// bench1 and so on. For 450,000 marks: 200,000 lines, then bench0 with marks 200,000 to 399,999
// and bench1 with the last 50,000.
void writeMarkFiles(const std::vector<std::pair<std::string, std::string>>& marks,
                    const std::string& customPath, const std::string& home) {
    std::ofstream custom(customPath, std::ios::binary);
    const std::size_t inCustom = std::min(marks.size(), perFile);
    for (std::size_t i = 0; i < inCustom; ++i)
        custom << marks[i].first << ',' << marks[i].second << '\n';
    int profiles = 0;
    for (std::size_t from = inCustom; from < marks.size(); from += perFile)
        writeFirefoxProfile(home + "/.mozilla/firefox/bench" + std::to_string(profiles++),
                            marks.data() + from, std::min(perFile, marks.size() - from));
    // Only when at least one profile was written is showFirefox set, on whatever settings are
    // standard at the time.
    if (profiles > 0)
        UserDefaults::standard().setBool("showFirefox", true);
}
