#pragma once

#include "collection/importers/BookmarksImporter.h"
#include "platform/store/ReadOnlyDatabase.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Reads Safari's iCloud Tabs database, the file the user granted access to:
// delivers every tab as a mark of the source CloudTabs and rebuilds the device
// table (cloudDevices()).
class iCloudTabsImporter : public BookmarksImporter {
public:
    // Looks up the granted file now, reads a private copy of it on the global
    // pool, then rebuilds the device table on the main queue and calls the
    // completion there.
    void getBookmarks(Completion completion) override;

    // The same import of the database at path, without the grant lookup.
    static void importDatabase(const std::string& path, Completion completion);

    // What one read of the database found: the device rows (identifier,
    // name) and the tabs, each in row order.
    struct Contents {
        std::vector<std::pair<std::string, std::string>> devices;
        Marks tabs;
    };
    // The worker's read; nullopt when the database cannot be opened.
    static std::optional<Contents> readDatabase(const std::string& path);

    static const std::string deviceQuery;
    static const std::string tabQuery;
    // A larger database (or log) is not read.
    static constexpr std::size_t maxDatabaseBytes = std::size_t(256) << 20;

private:
    static void readCloudTabs(ReadOnlyDatabase& db, Contents& contents);
    // Main queue only: empties the table and fills it from what was read.
    static void rebuildDeviceTable(const Contents& contents);
};
