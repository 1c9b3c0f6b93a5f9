#pragma once

#include "collection/importers/BookmarksImporter.h"
#include "platform/store/ReadOnlyDatabase.h"

#include <memory>
#include <string>

// Reads one Firefox profile's synced bookmarks database ("weave/bookmarks.sqlite")
// and delivers a mark of the source Firefox for each URL that has a title.
class FirefoxImporter : public BookmarksImporter {
public:
    explicit FirefoxImporter(std::string path) : path(std::move(path)) {}

    // Reads the database at once, on the calling thread; the completion has
    // been called when this returns.
    void getBookmarks(Completion completion) override;

    static const std::string query;

    std::string path;
    // The open connection of the last import; closed with the importer.
    std::unique_ptr<ReadOnlyDatabase> queue;

private:
    void readFirefoxBookmarks(ReadOnlyDatabase& db, const Completion& completion);
};
