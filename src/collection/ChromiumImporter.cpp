#include "collection/ChromiumImporter.h"

#include "platform/Dispatch.h"
#include "platform/FileManager.h"
#include "platform/Json.h"

#include <deque>

void ChromiumImporter::getBookmarks(Completion completion) {
    std::weak_ptr<ChromiumImporter> weak = weak_from_this();
    // The work reads copies of the fields; the weak reference only tells
    // whether the owner let the importer go before the work ran. An importer
    // that no shared owner holds is read all the same.
    bool owned = !weak.expired();
    Dispatch::global(
        [weak, owned, path = path, source = source, completion = std::move(completion)] {
            if (owned && weak.expired()) {
                completion(std::nullopt);
                return;
            }
            auto bytes = FileManager::readData(path);
            if (!bytes) {
                completion(std::nullopt);
                return;
            }
            completion(marksFromJson(*bytes, source));
        });
}

std::optional<BookmarksImporter::Marks>
ChromiumImporter::marksFromJson(std::string_view bytes, Bookmarks::Mark::Source source) {
    auto json = Json::parse(bytes);
    if (!json)
        return std::nullopt;
    auto roots = json->root()["roots"].object();
    if (!roots)
        return std::nullopt;
    Marks marks;
    // A queue instead of recursion: folder depth cannot exhaust the stack.
    std::deque<Json::Value> work;
    for (const char* name : {"other", "bookmark_bar", "synced"}) {
        if (!roots->contains(name))
            continue;
        auto children = (*roots)[name].objectOrEmpty()["children"].array();
        if (!children)
            continue;
        work.assign(children->begin(), children->end());
        while (!work.empty()) {
            Json::Value node = work.front();
            work.pop_front();
            auto title = node["name"].string();
            auto url = node["url"].string();
            if (title && url) {
                Bookmarks::Mark mark;
                mark.title = std::string(*title);
                mark.url = std::string(*url);
                mark.source = source;
                marks.push_back(std::move(mark));
            }
            if (auto nested = node["children"].array())
                work.insert(work.end(), nested->begin(), nested->end());
        }
    }
    return marks;
}
