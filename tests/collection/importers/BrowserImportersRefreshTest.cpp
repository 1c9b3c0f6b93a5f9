/*
 * Runs a full refresh of the bookmark index over browser data placed in the sandbox home and
 * config folders, and over picked files granted through security-scoped bookmarks. A script placed
 * first on PATH answers for the hook source. The test then counts marks per source, checks the
 * device table kept in cloudDevices, and checks that the importer list empties once the refresh
 * finishes. SetUp and TearDown save and restore PATH, and they clear cloudDevices, which is shared
 * between tests.
 */
#include "ImportRun.h"
#include "collection/importers/SafariImporter.h"
#include "collection/index/Bookmarks.h"
#include "collection/model/CloudDevice.h"
#include "collection/model/Constants.h"
#include "platform/files/FileManager.h"
#include "platform/files/SecurityScopedBookmark.h"
#include "platform/files/UserDefaults.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

namespace {

// The index with the importers it makes itself.
class RealIndex : public Bookmarks {};

// Makes the parent folders first, since the profile folders do not exist in a fresh sandbox.
void copyFixture(const std::string& fixture, const std::string& to) {
    FileManager::createDirectory(std::filesystem::path(to).parent_path().string());
    TestSupport::writeFile(to, TestSupport::readFile(TestSupport::fixture(fixture)));
}

} // namespace

class BrowserImportersRefreshTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // getenv may return null; an empty string is kept so that TearDown can always restore it.
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        cloudDevices().clear();
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        cloudDevices().clear();
        SandboxTest::TearDown();
    }
    std::string oldPath;
};

TEST_F(BrowserImportersRefreshTest, ARefreshGathersEveryEnabledBrowserSource) {
    // Two Chrome profiles with the same file, one Brave, one Edge, one Firefox.
    copyFixture("chrome/Bookmarks", configHome + "/google-chrome/Default/Bookmarks");
    // The same file as a second profile of that source; profilePaths must find both, and their
    // equal marks fold into one.
    copyFixture("chrome/Bookmarks", configHome + "/google-chrome/Profile 1/Bookmarks");
    copyFixture("chrome/Bookmarks", configHome + "/BraveSoftware/Brave-Browser/Default/Bookmarks");
    copyFixture("chrome/Bookmarks", configHome + "/microsoft-edge/Default/Bookmarks");
    copyFixture("firefox/weave/bookmarks.sqlite",
                home + "/.mozilla/firefox/abcd.default/weave/bookmarks.sqlite");
    copyFixture("safari/Bookmarks.plist", root + "/picked/Bookmarks.plist");
    copyFixture("safari/CloudTabs.db", root + "/picked/CloudTabs.db");
    // The grants for the picked files are stored as security-scoped bookmark data.
    Constants::setSafariBookmarkData(
        SecurityScopedBookmark::create(root + "/picked/Bookmarks.plist"));
    Constants::setSafariCloudTabsData(
        SecurityScopedBookmark::create(root + "/picked/CloudTabs.db"));
    // Hook answers through a stand-in script runner.
    FileManager::createDirectory(root + "/bin");
    // The script discards its input and prints one line, which yields the single hook mark counted
    // below.
    TestSupport::writeFile(root + "/bin/osascript",
                           "#!/bin/sh\ncat >/dev/null\necho 'Hooked[[===]]hook://one'\n");
    // owner_all includes execute, which the script needs in order to run.
    std::filesystem::permissions(root + "/bin/osascript", std::filesystem::perms::owner_all);
    // Put first on PATH, so this script is found before any system runner.
    setenv("PATH", (root + "/bin:" + oldPath).c_str(), 1);
    auto& defaults = UserDefaults::standard();
    for (const char* key : {"showSafari", "showChrome", "showBrave", "showEdge", "showFirefox",
                            "showHook", "showSafariCloudTabs"})
        defaults.setBool(key, true);

    RealIndex index;
    ASSERT_EQ(index.profilePaths(Mark::Source::Chrome).size(), 2u);
    bool done = false;
    // done takes the callback's flag, so the loop waits for the call that reports the refresh
    // finished.
    index.refresh([&](bool finished) { done = finished; });
    ASSERT_TRUE(TestSupport::runUntil([&] { return done; }));
    EXPECT_TRUE(index.importers().empty());

    std::map<Mark::Source, int> perSource;
    for (const auto& mark : index.marks())
        ++perSource[mark.source];
    using S = Mark::Source;
    // Equal marks of the two Chrome profiles and of two devices fold into one.
    EXPECT_EQ(perSource, (std::map<S, int>{{S::Safari, 5},
                                           {S::Firefox, 3},
                                           {S::Edge, 7},
                                           {S::Chrome, 7},
                                           {S::Brave, 7},
                                           {S::Hook, 1},
                                           {S::CloudTabs, 4}}));
    // The import built a device table of three devices.
    EXPECT_EQ(cloudDevices().size(), 3u);

    // With iCloud Tabs off, the devices of the last import stay.
    defaults.setBool("showSafariCloudTabs", false);
    done = false;
    index.refresh([&](bool finished) { done = finished; });
    ASSERT_TRUE(TestSupport::runUntil([&] { return done; }));
    EXPECT_EQ(cloudDevices().size(), 3u);
}

TEST_F(BrowserImportersRefreshTest, SafariWithoutAGrantIsListedThenFinishesWithNothing) {
    // The source is on, but this test stores no grant for the picked file.
    UserDefaults::standard().setBool("showSafari", true);
    RealIndex index;
    bool done = false;
    index.refresh([&](bool finished) { done = finished; });
    // Both importers stay listed until their removals run on the main queue.
    ASSERT_EQ(index.importers().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<SafariImporter>(index.importers()[1]));
    EXPECT_EQ(index.importers()[1]->uuid.size(), 36u);
    EXPECT_NE(index.importers()[0]->uuid, index.importers()[1]->uuid);
    // Once finished, that source has added no marks and the importer list is empty.
    ASSERT_TRUE(TestSupport::runUntil([&] { return done; }));
    EXPECT_TRUE(index.importers().empty());
    for (const auto& mark : index.marks())
        EXPECT_NE(mark.source, Mark::Source::Safari);
}
