#include "collection/clipboard/Database.h"
#include "platform/files/FileManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace {

class DatabaseTest : public SandboxTest {
protected:
    std::string path() const { return root + "/memory.sqlite"; }

    std::unique_ptr<Database> openDatabase() {
        auto database = std::make_unique<Database>(path());
        bool done = false;
        database->setup([&] { done = true; });
        EXPECT_TRUE(TestSupport::runUntil([&] { return done; }));
        return database;
    }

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
    database->save(item);
    EXPECT_EQ(item->extractedURLs, (Urls{"http://a.example", "www.b.example", "http://a.example"}));
    EXPECT_EQ(database->lastClipboardItem, item);

    auto groups = database->findAllLinkGroupsSortedByDateCreated(false);
    ASSERT_EQ(groups.size(), 1u);
    const LinkGroup& group = groups[0];
    EXPECT_EQ(group.contextStr, copied);
    ASSERT_TRUE(group.dateCreated);
    EXPECT_GE(*group.dateCreated, before - std::chrono::microseconds(1));
    EXPECT_EQ(group.uuid->size(), 36u);
    ASSERT_EQ(group.links.size(), 3u);
    for (const Link& link : group.links) {
        EXPECT_EQ(link.dateCreated, group.dateCreated);
        EXPECT_EQ(link.group, group.id);
        EXPECT_EQ(link.uuid->size(), 36u);
        EXPECT_NE(link.uuid, group.uuid);
        EXPECT_FALSE(link.bundleID || link.hostname || link.notes || link.scheme);
    }
    EXPECT_NE(group.links[0].uuid, group.links[2].uuid);
    EXPECT_EQ(urls(*database), item->extractedURLs); // one content keeps its text order
}

TEST_F(DatabaseTest, SkipsContentsWithoutLinksAndTheLastContentStored) {
    auto database = openDatabase();
    auto a = text("http://a.example");
    database->save(a);
    database->save(text("no links")); // stores nothing and does not replace the last item
    EXPECT_EQ(database->lastClipboardItem, a);
    database->save(text("http://a.example")); // equal to the last item stored
    EXPECT_EQ(urls(*database), Urls{"http://a.example"});

    database->save(text("http://b.example"));
    database->save(text("http://a.example")); // no longer the last one
    EXPECT_EQ(urls(*database), (Urls{"http://a.example", "http://b.example", "http://a.example"}));
}

TEST_F(DatabaseTest, RichTextIsStoredWithItsPlainText) {
    auto database = openDatabase();
    auto item = rtf("{\\rtf1\\ansi{\\fonttbl\\f0 Helvetica;}\\f0 Go to "
                    "{\\field{\\*\\fldinst{HYPERLINK \"http://hidden.example\"}}"
                    "{\\fldrslt the site}} or www.shown.example\\par}");
    database->save(item);
    auto groups = database->findAllLinkGroupsSortedByDateCreated(true);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].contextStr, "Go to the site or www.shown.example\n");
    EXPECT_EQ(urls(*database), Urls{"www.shown.example"});

    // A hyperlink alone, or data that is no rich text, gives no URL.
    database->save(rtf("{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"http://x.example\"}}"
                       "{\\fldrslt click}}}"));
    database->save(rtf("http://not.rich.example"));
    EXPECT_EQ(urls(*database), Urls{"www.shown.example"});
}

TEST_F(DatabaseTest, ListsNewestFirstAndSurvivesARestart) {
    {
        auto database = openDatabase();
        database->save(text("http://1.example"));
        database->save(text("http://2.example http://3.example"));
        auto links = database->findAllLinksSortedByDateCreated(false);
        ASSERT_EQ(links.size(), 3u);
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
    EXPECT_FALSE(database->lastClipboardItem);
    database->save(text("http://2.example http://3.example"));
    EXPECT_EQ(urls(*database).size(), 5u);
    EXPECT_EQ(database->findAllLinkGroupsSortedByDateCreated(false).size(), 3u);
}

TEST_F(DatabaseTest, SetupRunsOnceAndLaterCompletionsRunAtOnce) {
    Database database(path());
    int calls = 0;
    database.setup([&] { ++calls; });
    EXPECT_TRUE(database.isReady);
    EXPECT_EQ(calls, 0); // the first completion goes through the main queue
    ASSERT_TRUE(TestSupport::runUntil([&] { return calls == 1; }));
    database.setup([&] { ++calls; });
    EXPECT_EQ(calls, 2); // before returning
    database.setup();
}

TEST_F(DatabaseTest, AStoreThatCannotBeOpenedStoresNothingQuietly) {
    TestSupport::writeFile(path(), std::string(4096, 'x'));
    auto database = openDatabase();
    EXPECT_TRUE(database->isReady);
    auto item = text("http://a.example");
    database->save(item);
    EXPECT_EQ(database->lastClipboardItem, item);
    EXPECT_TRUE(database->findAllLinksSortedByDateCreated(false).empty());
    EXPECT_EQ(TestSupport::readFile(path()), std::string(4096, 'x'));
}

TEST_F(DatabaseTest, SharedStoreLiesInTheApplicationFolder) {
    EXPECT_EQ(Database::storeURL(), dataHome + "/com.pebblewright.Quillmote/Quillmote.sqlite");
}

} // namespace
