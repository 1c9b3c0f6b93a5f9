/*
 * Runs the iCloud Tabs importer against the fixture database and built databases, and checks both
 * the marks it delivers and the process-wide device table it fills. The fixture clears that table
 * around each test. grantFixture copies the database into the sandbox and stores a grant to it.
 * table() flattens the devices into name plus "title|url" per uuid while checking that keys,
 * device uuids and tab uuids agree.
 */
#include "collection/importers/iCloudTabsImporter.h"
#include "ImportRun.h"
#include "collection/model/CloudDevice.h"
#include "collection/model/Constants.h"
#include "platform/files/FileManager.h"
#include "platform/files/SecurityScopedBookmark.h"
#include "support/DatabaseSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

class iCloudTabsImporterTest : public SandboxTest {
protected:
    // cloudDevices() is shared by the whole process, so each test starts and ends with it empty.
    void SetUp() override {
        SandboxTest::SetUp();
        cloudDevices().clear();
    }
    void TearDown() override {
        cloudDevices().clear();
        SandboxTest::TearDown();
    }

    std::string grantFixture() {
        std::string path = root + "/CloudTabs.db";
        TestSupport::writeFile(path,
                               TestSupport::readFile(TestSupport::fixture("safari/CloudTabs.db")));
        Constants::setSafariCloudTabsData(SecurityScopedBookmark::create(path));
        return path;
    }

    // name, then "title|url" of each tab, per device uuid.
    static std::map<std::string, std::vector<std::string>> table() {
        std::map<std::string, std::vector<std::string>> out;
        for (const auto& [uuid, device] : cloudDevices()) {
            EXPECT_EQ(device->uuid, uuid);
            std::vector<std::string> entry{device->name};
            for (const auto& tab : device->tabs) {
                EXPECT_EQ(tab.deviceUUID, uuid);
                entry.push_back(tab.title + "|" + tab.url);
            }
            out[uuid] = entry;
        }
        return out;
    }
};

using Table = std::map<std::string, std::vector<std::string>>;

} // namespace

TEST_F(iCloudTabsImporterTest, DeliversTabsAndRebuildsTheDeviceTable) {
    std::string path = grantFixture();
    std::string before = TestSupport::readFile(path);
    // A device present before the import; it is missing from the expected table, so the import
    // replaces the table instead of adding to it.
    cloudDevices()["OLD"] = std::make_shared<CloudDevice>("Old", "OLD", BookmarksImporter::Marks{});

    iCloudTabsImporter importer;
    ImportRun run;
    run.run(importer);
    ASSERT_TRUE(run.marks);
    EXPECT_EQ(titlesAndUrls(*run.marks),
              (std::vector<std::string>{
                  "Shared Page|https://shared.example/", "Shared Page|https://shared.example/",
                  "Nameless Device Tab|https://nameless.example/",
                  "Orphan Tab|https://orphan.example/", "|https://empty-title.example/"}));
    std::vector<std::string> devices;
    for (const auto& mark : *run.marks) {
        EXPECT_EQ(mark.source, Mark::Source::CloudTabs);
        devices.push_back(mark.deviceUUID.value_or("-"));
    }
    EXPECT_EQ(devices,
              (std::vector<std::string>{"MAC-1", "PHONE-2", "NONAME-3", "GONE-9", "PHONE-2"}));
    // The page open on two devices is one mark by equality, and in each device's tabs.
    EXPECT_EQ((*run.marks)[0], (*run.marks)[1]);
    // NONAME-3 and GONE-9 have tabs delivered as marks but no table entry, while IPAD-4 is listed
    // with no tabs.
    EXPECT_EQ(
        table(),
        (Table{{"MAC-1", {"Mac mini", "Shared Page|https://shared.example/"}},
               {"PHONE-2",
                {"iPhone", "Shared Page|https://shared.example/", "|https://empty-title.example/"}},
               {"IPAD-4", {"iPad"}}}));
    // Reading leaves the granted database unchanged.
    EXPECT_EQ(TestSupport::readFile(path), before);
}

TEST_F(iCloudTabsImporterTest, AnImportThatEndsEarlyKeepsTheTable) {
    grantFixture();
    {
        iCloudTabsImporter importer;
        ImportRun run;
        run.run(importer);
    }
    Table filled = table();
    ASSERT_EQ(filled.size(), 3u);

    // No grant, then a grant whose file is gone.
    Constants::setSafariCloudTabsData(std::nullopt);
    std::string gone = root + "/gone.db";
    TestSupport::writeFile(gone, "");
    auto data = SecurityScopedBookmark::create(gone);
    std::remove(gone.c_str());
    // The first pass runs with no grant; the grant set at the end of that pass makes the second
    // pass use the grant to the deleted file.
    for (int attempt = 0; attempt < 2; ++attempt) {
        iCloudTabsImporter importer;
        ImportRun run;
        run.run(importer);
        ASSERT_TRUE(run.marks);
        EXPECT_TRUE(run.marks->empty());
        EXPECT_EQ(table(), filled);
        Constants::setSafariCloudTabsData(data);
    }
    // The grant to the removed file no longer resolves, which is the case the second pass covered.
    EXPECT_FALSE(SecurityScopedBookmark::resolve(*data));
    ImportRun direct;
    direct.run([&](auto completion) { iCloudTabsImporter::importDatabase(gone, completion); });
    EXPECT_EQ(table(), filled);
    EXPECT_FALSE(FileManager::fileExists(gone)); // not created
}

TEST_F(iCloudTabsImporterTest, FailingQueriesLeaveWhatTheOtherOneRead) {
    // A later device row with the same identifier wins; tabs of a table that
    // cannot be read are missing, devices of a missing table likewise.
    std::string devicesOnly = root + "/devices.db";
    std::string tabsOnly = root + "/tabs.db";
    ASSERT_NO_FATAL_FAILURE(TestSupport::createDatabase(
        devicesOnly, "CREATE TABLE cloud_tab_devices(device_uuid TEXT, device_name TEXT);"
                     "INSERT INTO cloud_tab_devices VALUES ('D', 'First'), ('D', 'Second');"));
    ASSERT_NO_FATAL_FAILURE(TestSupport::createDatabase(
        tabsOnly, "CREATE TABLE cloud_tabs(device_uuid TEXT, title TEXT, url TEXT);"
                  "INSERT INTO cloud_tabs VALUES ('D', 'T', 'u'), ('D', 'N', NULL);"));

    ImportRun devices;
    devices.run(
        [&](auto completion) { iCloudTabsImporter::importDatabase(devicesOnly, completion); });
    ASSERT_TRUE(devices.marks);
    EXPECT_TRUE(devices.marks->empty());
    EXPECT_EQ(table(), (Table{{"D", {"Second"}}}));

    ImportRun tabs;
    tabs.run([&](auto completion) { iCloudTabsImporter::importDatabase(tabsOnly, completion); });
    ASSERT_TRUE(tabs.marks);
    // The tab row with a NULL url yields no mark.
    EXPECT_EQ(titlesAndUrls(*tabs.marks), std::vector<std::string>{"T|u"});
    // Unlike the early ends above, a database whose device table cannot be read still leaves the
    // table rebuilt, here empty.
    EXPECT_TRUE(table().empty());
}
