#pragma once

#include "collection/importers/BookmarksImporter.h"
#include "platform/store/ReadOnlyDatabase.h"

#include <memory>
#include <string>

// Reads Safari's iCloud Tabs database, the file the user granted access to:
// delivers every tab as a mark of the source CloudTabs and rebuilds the device
// table (cloudDevices()). Runs on the main queue.
class iCloudTabsImporter : public BookmarksImporter {
public:
    // Reads the database at once, on the calling thread; the completion has
    // been called when this returns.
    void getBookmarks(Completion completion) override;

    // The same import of the database at path, without the grant lookup.
    void importDatabase(const std::string& path, const Completion& completion);

    static const std::string deviceQuery;
    static const std::string tabQuery;

    std::unique_ptr<ReadOnlyDatabase> queue;

private:
    void readCloudTabs(ReadOnlyDatabase& db, Marks& marks, const std::string& path);
};
