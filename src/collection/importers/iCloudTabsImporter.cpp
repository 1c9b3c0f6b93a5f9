#include "collection/importers/iCloudTabsImporter.h"

#include "collection/index/CloudDevice.h"
#include "collection/index/Constants.h"
#include "platform/files/SecurityScopedBookmark.h"

const std::string iCloudTabsImporter::deviceQuery =
    "SELECT device_uuid, device_name FROM cloud_tab_devices";
const std::string iCloudTabsImporter::tabQuery = "SELECT device_uuid, title, url FROM cloud_tabs";

void iCloudTabsImporter::getBookmarks(Completion completion) {
    auto path = Constants::safariCloudTabsURL();
    if (!path) {
        completion(Marks{});
        return;
    }
    importDatabase(*path, completion);
}

void iCloudTabsImporter::importDatabase(const std::string& path, const Completion& completion) {
    if (!SecurityScopedBookmark::startAccessing(path)) {
        SecurityScopedBookmark::stopAccessing(path);
        completion(Marks{});
        return;
    }
    queue = ReadOnlyDatabase::open(path, std::chrono::seconds(2));
    if (!queue) {
        SecurityScopedBookmark::stopAccessing(path);
        completion(Marks{});
        return;
    }
    Marks marks;
    readCloudTabs(*queue, marks, path);
    queue.reset();
    completion(std::move(marks));
}

void iCloudTabsImporter::readCloudTabs(ReadOnlyDatabase& db, Marks& marks,
                                       const std::string& path) {
    CloudDeviceTable& table = cloudDevices();
    table.clear();
    db.select(deviceQuery, 2, [&table](const ReadOnlyDatabase::Row& row) {
        // A later row with the same identifier replaces the earlier device.
        table[row[0]] =
            std::make_shared<CloudDevice>(row[1], row[0], std::vector<Bookmarks::Mark>{});
    });
    db.select(tabQuery, 3, [&table, &marks](const ReadOnlyDatabase::Row& row) {
        Bookmarks::Mark mark;
        mark.title = row[1];
        mark.url = row[2];
        mark.source = Bookmarks::Mark::Source::CloudTabs;
        mark.deviceUUID = row[0];
        if (auto device = table.find(row[0]); device != table.end())
            device->second->tabs.push_back(mark);
        marks.push_back(std::move(mark));
    });
    SecurityScopedBookmark::stopAccessing(path);
}
