#pragma once

#include "collection/importers/BookmarksImporter.h"
#include "platform/store/ReadOnlyDatabase.h"

#include <cstddef>
#include <string>

// Reads one Firefox profile's synced bookmarks database ("weave/bookmarks.sqlite")
// and delivers a mark of the source Firefox for each URL that has a title.
class FirefoxImporter : public BookmarksImporter {
public:
    explicit FirefoxImporter(std::string file) : path(std::move(file)) {}

    // Reads a private copy of the database (with its write-ahead log) on the
    // global pool, which calls the completion: a running Firefox's lock is
    // never waited for and nothing is added to its profile folder.
    void getBookmarks(Completion completion) override;
    // The database and its write-ahead log, which holds its latest changes.
    std::vector<std::string> sourceFiles() const override { return {path, path + "-wal"}; }

    // The marks of the database at path, as the worker reads them.
    static Marks readDatabase(const std::string& path);

    static const std::string query;
    // A larger database (or log) is not read.
    static constexpr std::size_t maxDatabaseBytes = std::size_t(256) << 20;

    std::string path;

private:
    static Marks readFirefoxBookmarks(ReadOnlyDatabase& db);
};
