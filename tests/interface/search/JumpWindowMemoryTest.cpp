// Memory mode against the real clipboard memory store file.
#include "collection/clipboard/ClipboardItem.h"
#include "collection/clipboard/Database.h"
#include "interface/search/JumpWindowController.h"
#include "support/TestSupport.h"

#include <QTest>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

std::shared_ptr<ClipboardItem> copied(const std::string& text) {
    auto item = std::make_shared<ClipboardItem>();
    item->contentsString = text;
    item->createdDate = std::chrono::system_clock::now();
    return item;
}

} // namespace

// The store is the process's shared one, made in this test's sandbox: ctest
// runs every test in a process of its own.
TEST_F(SandboxTest, MemoryModeListsEveryStoredLinkNewestFirst) {
    Database& database = Database::shared();
    bool ready = false;
    database.setup([&] { ready = true; });
    ASSERT_TRUE(TestSupport::runUntil([&] { return ready; }));
    int saved = 0;
    database.save(copied("see https://old.example/a and https://both.example/x"), [&] { ++saved; });
    ASSERT_TRUE(TestSupport::runUntil([&] { return saved == 1; }));
    // The second save is stamped later than the first (microseconds).
    const auto firstSaved = std::chrono::system_clock::now();
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return std::chrono::system_clock::now() > firstSaved + std::chrono::microseconds(1);
    }));
    database.save(copied("again https://both.example/x"), [&] { ++saved; });
    ASSERT_TRUE(TestSupport::runUntil([&] { return saved == 2; }));
    ASSERT_EQ(database.findAllLinksSortedByDateCreated(false).size(), 3u);

    // A record without a URL, newest of all, as another writer may leave one,
    // written into the file the shared store has open (a run of the whole
    // suite in one process made it in an earlier test's sandbox).
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(
            sqlite3_open_v2(database.storeFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr),
            SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db,
                               "INSERT INTO Link (dateCreated, uuid) VALUES (9000000000000000, "
                               "'no-url')",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_EQ(database.findAllLinksSortedByDateCreated(false).size(), 4u);

    JumpWindowController controller;
    controller.showWindow(nullptr); // Memory mode before any shortcut
    std::vector<std::string> urls;
    for (const auto& mark : controller.marks) {
        urls.push_back(mark.url);
        EXPECT_EQ(mark.title, "");
        EXPECT_EQ(mark.source, Mark::Source::Memory);
        EXPECT_TRUE(mark.date.has_value());
        EXPECT_TRUE(mark.combinedSources.empty());
    }
    // Newest first, a URL copied twice listed twice, the record without URL skipped.
    EXPECT_EQ(urls, (std::vector<std::string>{"https://both.example/x", "https://old.example/a",
                                              "https://both.example/x"}));
    EXPECT_EQ(controller.tableView->numberOfRows(), 3);
    EXPECT_GT(*controller.marks[0].date, *controller.marks[1].date);

    QTest::keyClicks(controller.searchField, "OLD");
    EXPECT_EQ(controller.marks.size(), 1u);
    EXPECT_EQ(controller.marks[0].url, "https://old.example/a");
}
