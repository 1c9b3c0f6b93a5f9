#include "collection/importers/ChromiumImporter.h"

#include "platform/files/FileIdentity.h"
#include "platform/files/JsonRecords.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/LargePageReserve.h"
#include "platform/runtime/MachineMemory.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <new>
#include <set>

void ChromiumImporter::getBookmarks(Completion completion) {
    getPlainBookmarks([completion = std::move(completion)](std::optional<PlainMarks> plain) {
        std::optional<Marks> marks;
        try {
            if (plain)
                marks = plain->toMarks();
        } catch (const std::bad_alloc&) {
            // Marks too many for the memory there is give no list.
        }
        completion(std::move(marks));
    });
}

void ChromiumImporter::getPlainBookmarks(PlainCompletion completion) {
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
            // Memory for the batch of the file's marks is made present
            // while the file is parsed: half the file's size, less than
            // what the batch of a file in Chrome's layout takes.
            const auto file = FileIdentity::of(path);
            std::optional<LargePageReserve> reserve;
            if (file && file->size >= reserveFrom &&
                static_cast<std::uint64_t>(file->size) <= maxFileBytes())
                reserve.emplace(static_cast<std::size_t>(file->size) / 2);
            completion(readPlainFile(path, source, file));
        });
}

namespace {

const JsonRecords::Shape shape{.top = "roots", .strings = {"name", "url"}, .nested = "children"};

// The marks of a file's records: the roots "other", "bookmark_bar" and
// "synced" in that order, each walked breadth-first.
PlainMarks walk(const JsonRecords& records, Mark::Source source) {
    PlainMarks marks;
    marks.source = source;
    marks.text = records.keepAlive();
    marks.items.reserve(records.recordCount());
    std::vector<std::uint32_t> work;
    work.reserve(records.recordCount());
    for (const char* name : {"other", "bookmark_bar", "synced"}) {
        auto root = records.top(name);
        if (!root)
            continue;
        auto children = records.children(*root);
        work.assign(children.begin(), children.end());
        for (std::size_t next = 0; next < work.size(); ++next) {
            const std::uint32_t node = work[next];
            auto title = records.string(node, 0);
            auto url = records.string(node, 1);
            if (title && url)
                marks.items.push_back({*title, *url});
            auto nested = records.children(node);
            work.insert(work.end(), nested.begin(), nested.end());
        }
    }
    return marks;
}

} // namespace

std::optional<PlainMarks> ChromiumImporter::plainMarksFromJson(std::string_view bytes,
                                                               Mark::Source source) {
    auto records = JsonRecords::parse(bytes, shape);
    return records ? std::optional(walk(*records, source)) : std::nullopt;
}

std::optional<BookmarksImporter::Marks> ChromiumImporter::marksFromJson(std::string_view bytes,
                                                                        Mark::Source source) {
    auto plain = plainMarksFromJson(bytes, source);
    return plain ? std::optional(plain->toMarks()) : std::nullopt;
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

std::optional<PlainMarks> ChromiumImporter::readPlainFile(const std::string& path,
                                                          Mark::Source source) {
    return readPlainFile(path, source, FileIdentity::of(path));
}

std::optional<PlainMarks> ChromiumImporter::readPlainFile(const std::string& path,
                                                          Mark::Source source,
                                                          const std::optional<FileIdentity>& file) {
    const std::size_t bound = maxFileBytes();
    if (file && file->size > 0 && static_cast<std::uint64_t>(file->size) > bound) {
        reportRefused(path, file->size, bound);
        return std::nullopt;
    }
    try {
        auto records = JsonRecords::readFile(path, bound, shape);
        return records ? std::optional(walk(*records, source)) : std::nullopt;
    } catch (const std::bad_alloc&) {
        // A file too large for the memory there is gives no list.
        return std::nullopt;
    }
}

std::optional<BookmarksImporter::Marks> ChromiumImporter::readFile(const std::string& path,
                                                                   Mark::Source source) {
    auto plain = readPlainFile(path, source);
    return plain ? std::optional(plain->toMarks()) : std::nullopt;
}
