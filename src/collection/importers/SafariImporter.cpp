#include "collection/importers/SafariImporter.h"

#include "collection/model/Constants.h"
#include "platform/files/FileManager.h"
#include "platform/files/PropertyList.h"
#include "platform/files/SecurityScopedBookmark.h"
#include "platform/runtime/Dispatch.h"

#include <algorithm>
#include <deque>
#include <new>

namespace {

const std::string readingListTitle = "com.apple.ReadingList";

// The value as a list whose every element is a dictionary; nullptr otherwise.
const Value::Array* dictionaryList(const Value* value) {
    const Value::Array* list = value ? value->asArray() : nullptr;
    if (!list || !std::all_of(list->begin(), list->end(),
                              [](const Value& item) { return item.isDictionary(); }))
        return nullptr;
    return list;
}

} // namespace

void SafariImporter::getBookmarks(Completion completion) {
    auto path = bookmarksFile ? bookmarksFile : Constants::safariBookmarksURL();
    if (!path) {
        completion(Marks{});
        return;
    }
    Dispatch::global([path = *path, completion = std::move(completion)] {
        readSafariBookmarks(path, completion);
    });
}

void SafariImporter::readSafariBookmarks(const std::string& path, const Completion& completion) {
    if (!SecurityScopedBookmark::startAccessing(path)) {
        SecurityScopedBookmark::stopAccessing(path);
        completion(std::nullopt);
        return;
    }
    std::optional<Marks> marks;
    try {
        if (auto bytes = FileManager::readData(path, maxFileBytes))
            marks = marksFromPropertyList(*bytes);
    } catch (const std::bad_alloc&) {
        // A file too large for the memory there is gives no list.
        marks.reset();
    }
    SecurityScopedBookmark::stopAccessing(path);
    completion(std::move(marks));
}

std::optional<BookmarksImporter::Marks>
SafariImporter::marksFromPropertyList(std::string_view bytes) {
    auto root = PropertyList::parse(bytes);
    if (!root)
        return std::nullopt;
    const Value::Dictionary* dictionary = root->asDictionary();
    if (!dictionary || dictionary->empty())
        return std::nullopt;
    const Value::Array* top = dictionaryList(root->find("Children"));
    if (!top)
        return std::nullopt;

    Marks marks;
    // A queue instead of recursion: breadth-first order, and no depth limit.
    std::deque<const Value*> work;
    for (const Value& node : *top)
        work.push_back(&node);
    while (!work.empty()) {
        const Value& node = *work.front();
        work.pop_front();
        const Value::Dictionary* fields = node.asDictionary();
        if (!fields || fields->empty())
            continue;
        const Value* typeValue = node.find("WebBookmarkType");
        const std::string* type = typeValue ? typeValue->asString() : nullptr;
        if (!type)
            continue;
        if (*type == "WebBookmarkTypeLeaf") {
            const Value* url = node.find("URLString");
            const Value* uri = node.find("URIDictionary");
            const Value::Dictionary* uriFields = uri ? uri->asDictionary() : nullptr;
            const Value* title = uri ? uri->find("title") : nullptr;
            if (!url || !url->isString() || !uriFields || uriFields->empty() || !title ||
                !title->isString())
                continue;
            Mark mark;
            mark.title = *title->asString();
            mark.url = *url->asString();
            mark.source = Mark::Source::Safari;
            marks.push_back(std::move(mark));
        } else if (*type == "WebBookmarkTypeList") {
            const Value* title = node.find("Title");
            if (!title || !title->isString() || *title->asString() == readingListTitle)
                continue;
            if (const Value::Array* children = dictionaryList(node.find("Children")))
                for (const Value& child : *children)
                    work.push_back(&child);
        }
    }
    return marks;
}
