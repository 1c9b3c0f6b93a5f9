#include "collection/importers/FirefoxImporter.h"
#include "ImportRun.h"
#include "platform/files/FileManager.h"
#include "platform/runtime/Dispatch.h"
#include "support/DatabaseSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using FirefoxImporterTest = SandboxTest;

namespace {

std::string copyFixture(const std::string& root) {
    std::string folder = root + "/profile.default/weave";
    FileManager::createDirectory(folder);
    std::string path = folder + "/bookmarks.sqlite";
    TestSupport::writeFile(
        path, TestSupport::readFile(TestSupport::fixture("firefox/weave/bookmarks.sqlite")));
    return path;
}

} // namespace

TEST_F(FirefoxImporterTest, DeliversRowsWithUrlAndTitleAndLeavesTheFileAlone) {
    std::string path = copyFixture(root);
    std::string before = TestSupport::readFile(path);
    auto entriesBefore = FileManager::contentsOfDirectory(root + "/profile.default/weave");
    FirefoxImporter importer(path);
    ImportRun run;
    run.run(importer);
    ASSERT_TRUE(run.marks);
    // NULL titles (also from the join) and a title that is no UTF-8 give nothing;
    // an empty title is a title; equal rows stay equal marks.
    EXPECT_EQ(
        titlesAndUrls(*run.marks),
        (std::vector<std::string>{"Alpha|https://alpha.example/", "|https://empty-title.example/",
                                  "Twice|https://twice.example/", "Twice|https://twice.example/"}));
    EXPECT_EQ((*run.marks)[0].source, Mark::Source::Firefox);
    EXPECT_EQ(TestSupport::readFile(path), before);
    EXPECT_EQ(FileManager::contentsOfDirectory(root + "/profile.default/weave"), entriesBefore);
}

TEST_F(FirefoxImporterTest, UnreadableDatabasesGiveAnEmptyList) {
    std::string otherSchema = root + "/other.sqlite";
    ASSERT_NO_FATAL_FAILURE(
        TestSupport::createDatabase(otherSchema, "CREATE TABLE moz_places(url TEXT, title TEXT); "
                                                 "INSERT INTO moz_places VALUES ('u', 't');"));
    TestSupport::writeFile(root + "/text.sqlite", "SQLite format 3 is what this is not");
    FileManager::createDirectory(root + "/folder.sqlite");
    for (std::string path : {root + "/gone/bookmarks.sqlite", otherSchema, root + "/text.sqlite",
                             root + "/folder.sqlite"}) {
        FirefoxImporter importer(path);
        ImportRun run;
        run.run(importer);
        ASSERT_TRUE(run.marks) << path;
        EXPECT_TRUE(run.marks->empty()) << path;
    }
    EXPECT_FALSE(FileManager::fileExists(root + "/gone"));
}

// A running Firefox keeps its database in write-ahead mode under an exclusive
// lock, with recent changes only in the log. The import reads a private copy
// of both: the lock is not waited for, the log's rows are there, and nothing
// appears beside the original or stays behind in the temporary folder.
TEST_F(FirefoxImporterTest, ALockedDatabaseInWalModeIsReadFromAPrivateCopy) {
    const std::string tmp = root + "/tmp";
    FileManager::createDirectory(tmp);
    const char* oldTmp = std::getenv("TMPDIR");
    std::string savedTmp = oldTmp ? oldTmp : "";
    setenv("TMPDIR", tmp.c_str(), 1);

    const std::string folder = root + "/profile.default/weave";
    FileManager::createDirectory(folder);
    const std::string path = folder + "/bookmarks.sqlite";
    sqlite3* firefox = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &firefox), SQLITE_OK);
    for (const char* sql :
         {"PRAGMA journal_mode=WAL", "PRAGMA wal_autocheckpoint=0",
          "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT)",
          "CREATE TABLE items(id INTEGER PRIMARY KEY, urlId INTEGER, title TEXT)",
          "INSERT INTO urls VALUES (1, 'https://checkpointed.example/')",
          "INSERT INTO items VALUES (1, 1, 'In the file')", "PRAGMA wal_checkpoint(TRUNCATE)",
          "PRAGMA locking_mode=EXCLUSIVE", "INSERT INTO urls VALUES (2, 'https://logged.example/')",
          "INSERT INTO items VALUES (2, 2, 'Only in the log')"})
        ASSERT_EQ(sqlite3_exec(firefox, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    // Hold the lock as a writer does.
    ASSERT_EQ(sqlite3_exec(firefox, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    auto entriesBefore = FileManager::contentsOfDirectory(folder);
    ASSERT_TRUE(FileManager::fileExists(path + "-wal"));
    std::string fileBefore = TestSupport::readFile(path);
    std::string logBefore = TestSupport::readFile(path + "-wal");

    FirefoxImporter importer(path);
    ImportRun run;
    std::atomic<bool> onMain{true};
    importer.getBookmarks([&, inner = run.completion()](std::optional<BookmarksImporter::Marks> m) {
        onMain = Dispatch::isMainThread();
        inner(std::move(m));
    });
    ASSERT_TRUE(TestSupport::runUntil([&] { return run.calls.load() > 0; }));
    EXPECT_FALSE(onMain.load()) << "the database is read off the main thread";
    ASSERT_TRUE(run.marks);
    EXPECT_EQ(titlesAndUrls(*run.marks),
              (std::vector<std::string>{"In the file|https://checkpointed.example/",
                                        "Only in the log|https://logged.example/"}));

    EXPECT_EQ(FileManager::contentsOfDirectory(folder), entriesBefore);
    EXPECT_EQ(TestSupport::readFile(path), fileBefore);
    EXPECT_EQ(TestSupport::readFile(path + "-wal"), logBefore);
    EXPECT_EQ(FileManager::contentsOfDirectory(tmp)->size(), 0u) << "the copy is removed";

    sqlite3_exec(firefox, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(firefox);
    if (oldTmp)
        setenv("TMPDIR", savedTmp.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

// Outside input that a reader must not wait on or take whole: a FIFO or a
// folder in place of the database is refused at once, a database or log over
// the bound is not read.
TEST_F(FirefoxImporterTest, NonRegularAndOversizedDatabasesGiveAnEmptyListAtOnce) {
    ASSERT_EQ(::mkfifo((root + "/fifo.sqlite").c_str(), 0600), 0);
    const std::string big = root + "/big.sqlite";
    ASSERT_NO_FATAL_FAILURE(TestSupport::createDatabase(
        big, "CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT);"
             "CREATE TABLE items(id INTEGER PRIMARY KEY, urlId INTEGER, title TEXT);"
             "INSERT INTO urls VALUES (1, 'u'); INSERT INTO items VALUES (1, 1, 't');"));
    const std::string withFifoLog = root + "/fifolog.sqlite";
    TestSupport::writeFile(withFifoLog, TestSupport::readFile(big));
    ASSERT_EQ(::mkfifo((withFifoLog + "-wal").c_str(), 0600), 0);
    ASSERT_EQ(::truncate(big.c_str(), off_t(FirefoxImporter::maxDatabaseBytes) + 1), 0);
    for (const std::string& path : {root + "/fifo.sqlite", big, withFifoLog}) {
        EXPECT_TRUE(FirefoxImporter::readDatabase(path).empty()) << path;
    }
}
