/*
 * Imports Safari's iCloud Tabs. getBookmarks resolves the granted database path, and
 * importDatabase reads a size-limited copy of it on the global pool inside a security-scoped
 * access window. The result then moves to the main queue. There the shared device table from
 * cloudDevices() is emptied and refilled, and the completion gets the tabs. Any failure to get
 * access, open the file or allocate memory ends in an empty list and leaves the device table as it
 * was.
 */
#include "collection/importers/iCloudTabsImporter.h"

#include "collection/model/CloudDevice.h"
#include "collection/model/Constants.h"
#include "platform/files/SecurityScopedBookmark.h"
#include "platform/runtime/Dispatch.h"

#include <memory>
#include <new>

// readCloudTabs reads the columns by position: row[0] is the device identifier and row[1] its
// name. For tabQuery, row[1] is the title and row[2] the URL.
const std::string iCloudTabsImporter::deviceQuery =
    "SELECT device_uuid, device_name FROM cloud_tab_devices";
const std::string iCloudTabsImporter::tabQuery = "SELECT device_uuid, title, url FROM cloud_tabs";

void iCloudTabsImporter::getBookmarks(Completion completion) {
    auto path = Constants::safariCloudTabsURL();
    // Without a granted file, the completion runs at once on the caller's thread with an empty
    // list, and the device table is not touched.
    if (!path) {
        completion(Marks{});
        return;
    }
    importDatabase(*path, std::move(completion));
}

void iCloudTabsImporter::importDatabase(const std::string& path, Completion completion) {
    // The path is captured by value, because the caller's string may be gone when the pool runs
    // the block. The lambda is mutable so that the completion can be moved again into the
    // main-queue block.
    Dispatch::global([path, completion = std::move(completion)]() mutable {
        std::optional<Contents> contents;
        try {
            contents = readDatabase(path);
        } catch (const std::bad_alloc&) {
            // Nothing usable was read: the table stays as it is.
            contents.reset();
        }
        // The device table belongs to the main queue: it changes there,
        // before the marks are delivered.
        Dispatch::main([contents = std::move(contents), completion = std::move(completion)] {
            // Covers a denied access, a database that cannot be opened, and an allocation failure:
            // the previous device table stays and no tabs are delivered.
            if (!contents) {
                completion(Marks{});
                return;
            }
            // Runs before the completion, so whatever the completion does already sees devices
            // that match the delivered tabs.
            rebuildDeviceTable(*contents);
            completion(contents->tabs);
        });
    });
}

std::optional<iCloudTabsImporter::Contents>
iCloudTabsImporter::readDatabase(const std::string& path) {
    // Every return from here calls stopAccessing, on this failed start as on the paths below.
    if (!SecurityScopedBookmark::startAccessing(path)) {
        SecurityScopedBookmark::stopAccessing(path);
        return std::nullopt;
    }
    // Opens a private copy, not the live file. The header notes that a database (or log) above
    // maxDatabaseBytes is not read, which makes db empty here.
    auto db = ReadOnlyDatabase::openCopy(path, maxDatabaseBytes);
    std::optional<Contents> contents;
    if (db) {
        // An opened database yields Contents even when both tables are empty, so the device table
        // is then cleared and an empty list delivered.
        contents.emplace();
        readCloudTabs(*db, *contents);
    }
    SecurityScopedBookmark::stopAccessing(path);
    return contents;
}

void iCloudTabsImporter::readCloudTabs(ReadOnlyDatabase& db, Contents& contents) {
    // The 2 is the column count of deviceQuery. Rows are appended in the order the query returns
    // them.
    db.select(deviceQuery, 2, [&contents](const ReadOnlyDatabase::Row& row) {
        contents.devices.emplace_back(row[0], row[1]);
    });
    db.select(tabQuery, 3, [&contents](const ReadOnlyDatabase::Row& row) {
        Mark mark;
        mark.title = row[1];
        mark.url = row[2];
        mark.source = Mark::Source::CloudTabs;
        // Every tab gets its device identifier here. rebuildDeviceTable depends on this, since it
        // dereferences deviceUUID without a check.
        mark.deviceUUID = row[0];
        contents.tabs.push_back(std::move(mark));
    });
}

void iCloudTabsImporter::rebuildDeviceTable(const Contents& contents) {
    // Emptied first, so devices missing from the latest read disappear. Any shared_ptr to an old
    // CloudDevice still held elsewhere keeps that stale object.
    CloudDeviceTable& table = cloudDevices();
    table.clear();
    // A later row with the same identifier replaces the earlier device.
    for (const auto& [uuid, name] : contents.devices)
        table[uuid] = std::make_shared<CloudDevice>(name, uuid, std::vector<Mark>{});
    // Each tab is copied into its device's list, and tab order is kept within a device. A tab
    // whose identifier has no device row is still in the delivered marks but belongs to no device.
    for (const auto& tab : contents.tabs)
        if (auto device = table.find(*tab.deviceUUID); device != table.end())
            device->second->tabs.push_back(tab);
}
