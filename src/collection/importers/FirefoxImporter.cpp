#include "collection/importers/FirefoxImporter.h"

const std::string FirefoxImporter::query =
    "SELECT u.url, title FROM urls u LEFT JOIN items i on u.id = i.urlId";

void FirefoxImporter::getBookmarks(Completion completion) {
    queue = ReadOnlyDatabase::open(path, std::chrono::seconds(2));
    if (!queue) {
        completion(Marks{});
        return;
    }
    readFirefoxBookmarks(*queue, completion);
}

void FirefoxImporter::readFirefoxBookmarks(ReadOnlyDatabase& db, const Completion& completion) {
    Marks marks;
    db.select(query, 2, [&marks](const ReadOnlyDatabase::Row& row) {
        Bookmarks::Mark mark;
        mark.title = row[1];
        mark.url = row[0];
        mark.source = Bookmarks::Mark::Source::Firefox;
        marks.push_back(std::move(mark));
    });
    completion(std::move(marks));
}
