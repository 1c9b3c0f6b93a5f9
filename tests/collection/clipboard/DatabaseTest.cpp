/*
 * Tests the clipboard link store against a real SQLite file in the sandbox. Each test opens a
 * Database through setup, which answers on the main queue, and pumps that queue until the answer
 * comes. It then saves ClipboardItems through save, each one waited for, and reads them back
 * through findAllLinksSortedByDateCreated and findAllLinkGroupsSortedByDateCreated. The tests
 * cover grouping, skipping repeated content, rich text, ordering across a restart, setup and
 * answer timing, an unreadable file, saturated dates and where the shared store lives.
 */
#include "collection/clipboard/Database.h"
#include "platform/files/FileManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include <sqlite3.h>

namespace {

class DatabaseTest : public SandboxTest {
protected:
    // Every test in this fixture uses this one file, so the restart test reopens the same store.
    std::string path() const { return root + "/memory.sqlite"; }

    // EXPECT, not ASSERT: gtest's ASSERT macros can only be used in functions returning void, and
    // this one returns the database.
    std::unique_ptr<Database> openDatabase() {
        auto database = std::make_unique<Database>(path());
        bool done = false;
        database->setup([&] { done = true; });
        EXPECT_TRUE(TestSupport::runUntil([&] { return done; }));
        return database;
    }

    // Builds an item with only the string set; rtf below sets only the data, so each helper gives
    // an item of exactly one kind.
    static std::shared_ptr<ClipboardItem> text(const std::string& s) {
        auto item = std::make_shared<ClipboardItem>();
        item->contentsString = s;
        return item;
    }
    static std::shared_ptr<ClipboardItem> rtf(const std::string& data) {
        auto item = std::make_shared<ClipboardItem>();
        item->contentsData = data;
        return item;
    }

    // A save, waited for until it answered.
    static void save(Database& database, const std::shared_ptr<ClipboardItem>& item) {
        bool done = false;
        database.save(item, [&] { done = true; });
        ASSERT_TRUE(TestSupport::runUntil([&] { return done; }));
    }

    static std::vector<std::string> urls(const Database& database) {
        std::vector<std::string> all;
        for (const Link& link : database.findAllLinksSortedByDateCreated(false))
            all.push_back(link.urlStr.value_or("<none>"));
        return all;
    }
};

using Urls = std::vector<std::string>;

TEST_F(DatabaseTest, StoresOneGroupWithALinkPerOccurrence) {
    auto database = openDatabase();
    std::string copied = "see http://a.example and www.b.example, then http://a.example again";
    auto item = text(copied);
    auto before = std::chrono::system_clock::now();
    save(*database, item);
    // save fills extractedURLs and keeps the repeated link, so three occurrences give three links
    // in one group.
    EXPECT_EQ(item->extractedURLs, (Urls{"http://a.example", "www.b.example", "http://a.example"}));
    EXPECT_EQ(database->lastClipboardItem, item);

    auto groups = database->findAllLinkGroupsSortedByDateCreated(false);
    ASSERT_EQ(groups.size(), 1u);
    const LinkGroup& group = groups[0];
    EXPECT_EQ(group.contextStr, copied);
    ASSERT_TRUE(group.dateCreated);
    // One microsecond of slack, because stored dates are whole microseconds and may be truncated
    // to just before the moment taken here.
    EXPECT_GE(*group.dateCreated, before - std::chrono::microseconds(1));
    // 36 characters is the hyphenated text form of a UUID.
    EXPECT_EQ(group.uuid->size(), 36u);
    ASSERT_EQ(group.links.size(), 3u);
    for (const Link& link : group.links) {
        EXPECT_EQ(link.dateCreated, group.dateCreated);
        EXPECT_EQ(link.group, group.id);
        EXPECT_EQ(link.uuid->size(), 36u);
        EXPECT_NE(link.uuid, group.uuid);
        // Clipboard links leave these optional fields unset.
        EXPECT_FALSE(link.bundleID || link.hostname || link.notes || link.scheme);
    }
    // The same URL occurring twice still gets two distinct link UUIDs.
    EXPECT_NE(group.links[0].uuid, group.links[2].uuid);
    EXPECT_EQ(urls(*database), item->extractedURLs); // one content keeps its text order
}

TEST_F(DatabaseTest, SkipsContentsWithoutLinksAndTheLastContentStored) {
    auto database = openDatabase();
    auto a = text("http://a.example");
    save(*database, a);
    // Content without links is skipped before it can become the last item, so an equal content
    // that follows is still compared with a.
    save(*database, text("no links")); // stores nothing and does not replace the last item
    EXPECT_EQ(database->lastClipboardItem, a);
    save(*database, text("http://a.example")); // equal to the last item stored
    EXPECT_EQ(urls(*database), Urls{"http://a.example"});

    save(*database, text("http://b.example"));
    // Only the last stored item is compared, so a repeat of an older content is stored again.
    save(*database, text("http://a.example")); // no longer the last one
    EXPECT_EQ(urls(*database), (Urls{"http://a.example", "http://b.example", "http://a.example"}));
}

TEST_F(DatabaseTest, RichTextIsStoredWithItsPlainText) {
    auto database = openDatabase();
    auto item = rtf("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Go to "
                    "{\\field{\\*\\fldinst{HYPERLINK \"http://hidden.example\"}}"
                    "{\\fldrslt the site}} or www.shown.example\\par}");
    save(*database, item);
    auto groups = database->findAllLinkGroupsSortedByDateCreated(true);
    ASSERT_EQ(groups.size(), 1u);
    // The field's visible text stays and its hyperlink target is dropped; \par ends the text with
    // a newline.
    EXPECT_EQ(groups[0].contextStr, "Go to the site or www.shown.example\n");
    EXPECT_EQ(urls(*database), Urls{"www.shown.example"});

    // A hyperlink alone, or data that is no rich text, gives no URL.
    save(*database, rtf("{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"http://x.example\"}}"
                        "{\\fldrslt click}}}"));
    // Data that is not rich text gives no contents text, so nothing is stored.
    save(*database, rtf("http://not.rich.example"));
    EXPECT_EQ(urls(*database), Urls{"www.shown.example"});
}

TEST_F(DatabaseTest, ListsNewestFirstAndSurvivesARestart) {
    {
        auto database = openDatabase();
        save(*database, text("http://1.example"));
        save(*database, text("http://2.example http://3.example"));
        auto links = database->findAllLinksSortedByDateCreated(false);
        ASSERT_EQ(links.size(), 3u);
        // Links from one save share a date, so this compares the second save (index 0) with the
        // first (index 2).
        EXPECT_GT(*links[0].dateCreated, *links[2].dateCreated);
        EXPECT_EQ(urls(*database),
                  (Urls{"http://2.example", "http://3.example", "http://1.example"}));
        std::vector<std::string> oldestFirst;
        for (const Link& link : database->findAllLinksSortedByDateCreated(true))
            oldestFirst.push_back(*link.urlStr);
        EXPECT_EQ(oldestFirst, (Urls{"http://1.example", "http://2.example", "http://3.example"}));
    }
    // A new run remembers nothing of the last item: the same content is stored again.
    auto database = openDatabase();
    // lastClipboardItem lives only in memory, so a reopened store repeats content from before.
    EXPECT_FALSE(database->lastClipboardItem);
    save(*database, text("http://2.example http://3.example"));
    // 3 links from the first run plus 2 now make 5; the groups are 2 + 1 = 3.
    EXPECT_EQ(urls(*database).size(), 5u);
    EXPECT_EQ(database->findAllLinkGroupsSortedByDateCreated(false).size(), 3u);
}

TEST_F(DatabaseTest, SetupRunsOnceAndLaterCompletionsRunAtOnce) {
    Database database(path());
    int calls = 0;
    database.setup([&] { ++calls; });
    EXPECT_TRUE(database.isReady);
    // The first setup's completion is queued on the main queue, so it has not run when setup
    // returns.
    EXPECT_EQ(calls, 0); // the first completion goes through the main queue
    ASSERT_TRUE(TestSupport::runUntil([&] { return calls == 1; }));
    database.setup([&] { ++calls; });
    EXPECT_EQ(calls, 2); // before returning
    // A later setup without a completion must also be accepted.
    database.setup();
}

TEST_F(DatabaseTest, AStoreThatCannotBeOpenedStoresNothingQuietly) {
    // 4096 'x' bytes are not an SQLite file, so the store cannot open. Saves still answer and
    // track the last item, but nothing is stored and the file is left byte for byte.
    TestSupport::writeFile(path(), std::string(4096, 'x'));
    auto database = openDatabase();
    EXPECT_TRUE(database->isReady);
    auto item = text("http://a.example");
    save(*database, item);
    EXPECT_EQ(database->lastClipboardItem, item);
    EXPECT_TRUE(database->findAllLinksSortedByDateCreated(false).empty());
    EXPECT_EQ(TestSupport::readFile(path()), std::string(4096, 'x'));
}

TEST_F(DatabaseTest, SavesAnswerOnTheMainQueueInTheirOrder) {
    auto database = openDatabase();
    std::vector<int> answered;
    // Twenty saves are queued without waiting, then a save of no item; all 21 answers come in call
    // order.
    for (int i = 0; i < 20; ++i)
        database->save(text("http://" + std::to_string(i) + ".example"),
                       [&answered, i] { answered.push_back(i); });
    database->save(nullptr, [&answered] { answered.push_back(-1); });
    EXPECT_TRUE(answered.empty()); // each answer goes through the main queue
    ASSERT_TRUE(TestSupport::runUntil([&] { return answered.size() == 21; }));
    std::vector<int> expected;
    for (int i = 0; i < 20; ++i)
        expected.push_back(i);
    expected.push_back(-1);
    EXPECT_EQ(answered, expected);
    EXPECT_EQ(urls(*database).size(), 20u);
    // The last save, number 19, is the newest.
    EXPECT_EQ(urls(*database).front(), "http://19.example");
}

// The store is a file that other programs can write: dates beyond what the
// clock holds read as its first or last moment.
TEST_F(DatabaseTest, DatesOutOfTheClocksRangeReadBackSaturated) {
    auto database = openDatabase();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path().c_str(), &db), SQLITE_OK);
    // Writes the int64 limits straight into the tables. The edge value is the int64 maximum
    // divided by 1000, the largest microsecond count expected to read back exactly; 0 reads as the
    // epoch.
    ASSERT_EQ(
        sqlite3_exec(db,
                     "INSERT INTO LinkGroup (id, dateCreated) VALUES (1, 9223372036854775807);"
                     "INSERT INTO Link (urlStr, dateCreated, groupID) VALUES"
                     " ('http://late.example', 9223372036854775807, 1),"
                     " ('http://early.example', -9223372036854775808, 1),"
                     " ('http://edge.example', 9223372036854775, 1),"
                     " ('http://zero.example', 0, 1);",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(db);
    using Clock = std::chrono::system_clock;
    std::map<std::string, Clock::time_point> dates;
    for (const Link& link : database->findAllLinksSortedByDateCreated(false))
        dates[*link.urlStr] = *link.dateCreated;
    EXPECT_EQ(dates["http://late.example"], Clock::time_point::max());
    EXPECT_EQ(dates["http://early.example"], Clock::time_point::min());
    EXPECT_EQ(dates["http://edge.example"].time_since_epoch(),
              std::chrono::microseconds(9223372036854775));
    EXPECT_EQ(dates["http://zero.example"], Clock::time_point());
    auto groups = database->findAllLinkGroupsSortedByDateCreated(false);
    ASSERT_EQ(groups.size(), 1u);
    // A group's own date saturates in the same way, and the group still holds all four links.
    EXPECT_EQ(groups[0].dateCreated, Clock::time_point::max());
    EXPECT_EQ(groups[0].links.size(), 4u);
}

TEST_F(DatabaseTest, SharedStoreLiesInTheApplicationFolder) {
    // The shared store is resolved under the sandbox's dataHome, in the application's folder.
    EXPECT_EQ(Database::storeURL(), dataHome + "/com.pebblewright.Quillmote/Quillmote.sqlite");
}

} // namespace
