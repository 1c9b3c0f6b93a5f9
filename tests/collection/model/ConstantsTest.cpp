/*
 * Tests how Constants derives the custom bookmarks path, the app support folder, the sync switch
 * and the Safari file grants from the sandboxed environment and UserDefaults. Each test starts
 * from SandboxTest's fresh folders, so no stored setting carries over between tests.
 */
#include "collection/model/Constants.h"
#include "platform/files/FileManager.h"
#include "platform/files/SecurityScopedBookmark.h"
#include "platform/files/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

using ConstantsTest = SandboxTest;

TEST_F(ConstantsTest, CustomFileLiesInTheApplicationFolderByDefault) {
    std::string folder = dataHome + "/com.pebblewright.Quillmote";
    // Capture starts before the first call, so the empty result proves that neither making the
    // folder nor finding it already there prints anything.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Constants::customBookmarksFileURL(), folder + "/text.txt");
    EXPECT_TRUE(FileManager::isDirectory(folder));
    EXPECT_EQ(Constants::appSupportDirectory(), folder); // existing folder: prints nothing
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(ConstantsTest, CustomFilePathIsUsedUnchanged) {
    std::string path = root + "/nowhere/yet/my bookmarks.txt";
    // A stored path is returned as written, and neither its folders nor the default application
    // folder get created.
    UserDefaults::standard().setString("customFilePath", path);
    EXPECT_EQ(Constants::customBookmarksFileURL(), path);
    EXPECT_FALSE(FileManager::fileExists(root + "/nowhere"));
    EXPECT_FALSE(FileManager::fileExists(dataHome + "/com.pebblewright.Quillmote"));
    UserDefaults::standard().setString("customFilePath", "~/x.txt");
    EXPECT_EQ(Constants::customBookmarksFileURL(), "~/x.txt"); // no tilde expansion
}

TEST_F(ConstantsTest, PrintsOneLineWhenTheFolderCannotBeMade) {
    TestSupport::writeFile(root + "/blocker", "a file where a folder should be");
    // XDG_DATA_HOME points at a regular file, so the folder beneath it cannot be made, yet the
    // path is still returned.
    setenv("XDG_DATA_HOME", (root + "/blocker").c_str(), 1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Constants::appSupportDirectory(), root + "/blocker/com.pebblewright.Quillmote");
    std::string out = testing::internal::GetCapturedStdout();
    // The message must open the output and be its only line.
    EXPECT_EQ(out.rfind("Could note create App Support directory: ", 0), 0u) << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1);
    EXPECT_EQ(out.back(), '\n');
}

TEST_F(ConstantsTest, UserSyncIsOnUnlessStoredOff) {
    auto& d = UserDefaults::standard();
    EXPECT_TRUE(Constants::isUserSyncEnabled());
    d.setBool("userSyncEnabled", false);
    EXPECT_FALSE(Constants::isUserSyncEnabled());
    d.setBool("userSyncEnabled", true);
    EXPECT_TRUE(Constants::isUserSyncEnabled());
    d.removeObject("userSyncEnabled");
    // With the stored value removed, the registered default decides; with neither, sync counts as
    // on.
    d.registerDefaults({{"userSyncEnabled", Value(false)}}); // a registered value counts
    EXPECT_FALSE(Constants::isUserSyncEnabled());
}

TEST_F(ConstantsTest, SafariGrantsAreStoredResolvedAndRemoved) {
    std::string plist = root + "/Bookmarks.plist";
    std::string db = root + "/CloudTabs.db";
    TestSupport::writeFile(plist, "x");
    TestSupport::writeFile(db, "y");
    // Before any grant is stored there is no URL.
    EXPECT_FALSE(Constants::safariBookmarksURL());
    Constants::setSafariBookmarkData(SecurityScopedBookmark::create(plist));
    Constants::setSafariCloudTabsData(SecurityScopedBookmark::create(db));
    EXPECT_EQ(Constants::safariBookmarksURL(), plist);
    EXPECT_EQ(Constants::safariCloudTabsURL(), db);
    // Stored through to the settings file.
    EXPECT_TRUE(UserDefaults(UserDefaults::standardPath()).dataForKey("safariBookmarkData"));

    // A replaced file (a stale grant) still gives its URL.
    std::remove(plist.c_str());
    TestSupport::writeFile(plist, "new");
    EXPECT_EQ(Constants::safariBookmarksURL(), plist);

    Constants::setSafariBookmarkData(std::nullopt);
    EXPECT_FALSE(UserDefaults::standard().valueForKey("safariBookmarkData"));
    EXPECT_FALSE(Constants::safariBookmarksURL());

    // Bytes that are no valid grant resolve to no URL rather than failing.
    UserDefaults::standard().setValue("safariCloudTabsData", Value(Value::Data{1, 2, 3}));
    EXPECT_FALSE(Constants::safariCloudTabsURL());
    std::remove(db.c_str());
    // Any file can back the cloud tabs grant, and setting it replaces the unreadable data.
    Constants::setSafariCloudTabsData(SecurityScopedBookmark::create(plist));
    EXPECT_EQ(Constants::safariCloudTabsURL(), plist);
}
