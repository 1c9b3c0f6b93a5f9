#include "collection/importers/FirefoxImporter.h"
#include "ImportRun.h"
#include "platform/files/FileManager.h"
#include "support/DatabaseSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>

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
    importer.getBookmarks(run.completion());
    ASSERT_EQ(run.calls.load(), 1); // inside the call
    ASSERT_TRUE(run.marks);
    // NULL titles (also from the join) and a title that is no UTF-8 give nothing;
    // an empty title is a title; equal rows stay equal marks.
    EXPECT_EQ(
        titlesAndUrls(*run.marks),
        (std::vector<std::string>{"Alpha|https://alpha.example/", "|https://empty-title.example/",
                                  "Twice|https://twice.example/", "Twice|https://twice.example/"}));
    EXPECT_EQ((*run.marks)[0].source, Bookmarks::Mark::Source::Firefox);
    importer.queue.reset();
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
        importer.getBookmarks(run.completion());
        EXPECT_EQ(run.calls.load(), 1) << path;
        ASSERT_TRUE(run.marks) << path;
        EXPECT_TRUE(run.marks->empty()) << path;
    }
    EXPECT_FALSE(FileManager::fileExists(root + "/gone"));
}

TEST_F(FirefoxImporterTest, ADatabaseLockedByAnotherConnectionEndsAfterTheBusyTimeout) {
    std::string path = copyFixture(root);
    std::string before = TestSupport::readFile(path);
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    FirefoxImporter importer(path);
    ImportRun run;
    auto start = std::chrono::steady_clock::now();
    importer.getBookmarks(run.completion());
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(run.calls.load(), 1);
    ASSERT_TRUE(run.marks);
    EXPECT_TRUE(run.marks->empty());
    // It kept trying rather than giving up at the first busy answer.
    EXPECT_GE(waited, std::chrono::milliseconds(1500));

    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
    importer.queue.reset();
    EXPECT_EQ(TestSupport::readFile(path), before);
}
