/*
 * Checks Store::open against ordered lists of migration scripts. The schema version equals how
 * many scripts have run, so a later list repeats the earlier scripts in the same places, and
 * opening runs only the scripts past the stored version. A store newer than the list, an
 * unreadable file or a path that cannot be created is refused. save() keeps a callback's writes
 * only when the callback returns true. Each test works in the SandboxTest fixture's root folder.
 */
#include "platform/store/Store.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using StoreTest = SandboxTest;

const std::vector<std::string> versionOne = {"CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT);"};
// The two adjacent literals join into one string, so version two adds a single migration of two
// statements; its UPDATE fills n from v, giving 3 for "abc".
const std::vector<std::string> versionTwo = {versionOne[0], "ALTER TABLE t ADD COLUMN n INTEGER;"
                                                            "UPDATE t SET n = length(v);"};

std::vector<std::string> values(Store& store) {
    std::vector<std::string> all;
    auto query = store.prepare("SELECT v FROM t ORDER BY id");
    // Each step yields one row in id order; a NULL v shows as "<null>" rather than ending the
    // list.
    while (query.step())
        all.push_back(query.text(0).value_or("<null>"));
    return all;
}

TEST_F(StoreTest, MigratesOnOpenAndKeepsWhatWasStored) {
    std::string path = root + "/s.sqlite";
    {
        auto store = Store::open(path, versionOne);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->schemaVersion(), 1);
        EXPECT_TRUE(store->save([](Store& s) {
            return s.prepare("INSERT INTO t (v) VALUES (?)").bind(1, std::string("abc")).run();
        }));
    }
    {
        auto store = Store::open(path, versionTwo);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->schemaVersion(), 2);
        auto query = store->prepare("SELECT v, n FROM t");
        ASSERT_TRUE(query.step());
        EXPECT_EQ(query.text(0), "abc");
        EXPECT_EQ(query.integer(1), 3);
        auto mode = store->prepare("PRAGMA journal_mode");
        ASSERT_TRUE(mode.step());
        EXPECT_EQ(mode.text(0), "wal");
        // The user's data stays the user's: owner-only files, journal included.
        for (const std::string& file : {path, path + "-wal"}) {
            // Only the permission bits are compared: 0600 is read and write for the owner and
            // nothing for anyone else.
            struct stat info {};
            ASSERT_EQ(stat(file.c_str(), &info), 0) << file;
            EXPECT_EQ(info.st_mode & 0777, 0600u) << file;
        }
    }
    // Opened again by the same program: nothing runs twice.
    auto again = Store::open(path, versionTwo);
    ASSERT_TRUE(again);
    EXPECT_EQ(values(*again), std::vector<std::string>{"abc"});
}

TEST_F(StoreTest, RefusesStoresItCannotUse) {
    std::string newer = root + "/newer.sqlite";
    ASSERT_TRUE(Store::open(newer, versionTwo));
    std::string error;
    // A list of one script against a store already at version 2 fails and writes a message naming
    // the stored version into error.
    EXPECT_FALSE(Store::open(newer, versionOne, &error));
    EXPECT_NE(error.find("schema version 2"), std::string::npos) << error;
    // Still whole for the newer program.
    EXPECT_TRUE(Store::open(newer, versionTwo));

    std::string broken = root + "/broken.sqlite";
    EXPECT_FALSE(Store::open(broken, {"CREATE TABLE a (x);", "THIS IS NOT SQL;"}, &error));
    auto store = Store::open(broken, {"CREATE TABLE a (x);"});
    ASSERT_TRUE(store); // the first migration stayed, the failed one left no trace
    EXPECT_EQ(store->schemaVersion(), 1);

    // Eight kilobytes of x are not a database, so opening fails instead of migrating the file.
    TestSupport::writeFile(root + "/junk.sqlite", std::string(8192, 'x'));
    EXPECT_FALSE(Store::open(root + "/junk.sqlite", versionOne));
    EXPECT_FALSE(Store::open(root + "/no/such/folder/s.sqlite", versionOne));
}

TEST_F(StoreTest, SaveStoresAllOrNothing) {
    auto store = Store::open(root + "/s.sqlite", versionOne);
    ASSERT_TRUE(store);
    auto insert = [](Store& s, const char* v) {
        return s.prepare("INSERT INTO t (v) VALUES (?)").bind(1, std::string(v)).run();
    };
    // Returning false after a successful insert makes save roll that insert back.
    EXPECT_FALSE(store->save([&](Store& s) { return insert(s, "declined") && false; }));
    // The second statement reuses id 1, so the insert before it is undone as well.
    EXPECT_FALSE(store->save([&](Store& s) {
        return insert(s, "before a failing statement") &&
               s.prepare("INSERT INTO t (id, v) VALUES (1, 'x'), (1, 'y')").run();
    }));
    EXPECT_TRUE(store->save([&](Store& s) { return insert(s, "a") && insert(s, "b"); }));
    EXPECT_EQ(values(*store), (std::vector<std::string>{"a", "b"}));
    EXPECT_FALSE(store->prepare("SELEC nonsense"));
}

} // namespace
