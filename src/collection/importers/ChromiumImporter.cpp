#include "collection/importers/ChromiumImporter.h"

#include "platform/files/FileIdentity.h"
#include "platform/files/Json.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/MachineMemory.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <mutex>
#include <new>
#include <set>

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
            completion(readFile(path, source));
        });
}

namespace {

// The marks of a parsed file. Titles and URLs are gathered as views first and
// the marks made once their number is known, so the list is allocated once.
std::optional<BookmarksImporter::Marks> walk(const Json& json, Mark::Source source) {
    auto roots = json.root()["roots"].object();
    if (!roots)
        return std::nullopt;
    std::vector<std::pair<std::string_view, std::string_view>> found;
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
            if (title && url)
                found.emplace_back(*title, *url);
            if (auto nested = node["children"].array())
                work.insert(work.end(), nested->begin(), nested->end());
        }
    }
    BookmarksImporter::Marks marks(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        marks[i].title.assign(found[i].first);
        marks[i].url.assign(found[i].second);
        marks[i].source = source;
    }
    return marks;
}

} // namespace

std::optional<BookmarksImporter::Marks> ChromiumImporter::marksFromJson(std::string_view bytes,
                                                                        Mark::Source source) {
    auto json = Json::parse(bytes);
    return json ? walk(*json, source) : std::nullopt;
}

std::size_t ChromiumImporter::maxFileBytes() {
    constexpr std::uint64_t floor = std::uint64_t(512) << 20;
    return static_cast<std::size_t>(std::max(floor, MachineMemory::physicalBytes() / 4));
}

namespace {

// Says on standard error, once per file, that a file is too large to read:
// otherwise a profile would just show no marks.
void reportRefused(const std::string& path, std::int64_t size, std::size_t bound) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    std::lock_guard lock(mutex);
    if (!reported.insert(path).second)
        return;
    std::fprintf(stderr,
                 "quillmote: not reading the bookmarks file %s: it holds %lld MB, more than the "
                 "%llu MB (a quarter of this machine's memory) that one file may take\n",
                 path.c_str(), static_cast<long long>(size / 1000000),
                 static_cast<unsigned long long>(bound / 1000000));
}

} // namespace

std::optional<BookmarksImporter::Marks> ChromiumImporter::readFile(const std::string& path,
                                                                   Mark::Source source) {
    const std::size_t bound = maxFileBytes();
    if (auto file = FileIdentity::of(path);
        file && file->size > 0 && static_cast<std::uint64_t>(file->size) > bound) {
        reportRefused(path, file->size, bound);
        return std::nullopt;
    }
    try {
        auto json = Json::parseFile(path, bound);
        return json ? walk(*json, source) : std::nullopt;
    } catch (const std::bad_alloc&) {
        // A file too large for the memory there is gives no list.
        return std::nullopt;
    }
}
