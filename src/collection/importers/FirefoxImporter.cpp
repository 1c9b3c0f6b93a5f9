#include "collection/importers/FirefoxImporter.h"

const std::string FirefoxImporter::query =
    "SELECT u.url, title FROM urls u LEFT JOIN items i on u.id = i.urlId";

void FirefoxImporter::getBookmarks(Completion completion) {
    readOnPool([path = path]() -> std::optional<Marks> { return readDatabase(path); },
               std::move(completion));
}

BookmarksImporter::Marks FirefoxImporter::readDatabase(const std::string& path) {
    auto db = ReadOnlyDatabase::openCopy(path, maxDatabaseBytes);
    if (!db)
        return {};
    return readFirefoxBookmarks(*db);
}

BookmarksImporter::Marks FirefoxImporter::readFirefoxBookmarks(ReadOnlyDatabase& db) {
    Marks marks;
    db.select(query, 2, [&marks](const ReadOnlyDatabase::Row& row) {
        Mark mark;
        mark.title = row[1];
        mark.url = row[0];
        mark.source = Mark::Source::Firefox;
        marks.push_back(std::move(mark));
    });
    return marks;
}
