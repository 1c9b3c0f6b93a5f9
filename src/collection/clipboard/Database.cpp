/*
 * Keeps copied URLs in a store file through two connections: a writer owned by a serial queue, and
 * a reader used for lists on the caller's thread. setup opens both and hands the writer to the
 * queue. save queues store, which extracts the item's URLs, skips repeats of the last item, and
 * writes a group with its links in one transaction. The finders read rows back and turn stored
 * microseconds into clock time points. Saves store nothing until setup has run.
 */
#include "collection/clipboard/Database.h"

#include "collection/model/Constants.h"
#include "platform/files/FileManager.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/SerialQueue.h"
#include "platform/store/Store.h"

#include <chrono>
#include <map>

namespace {

using Clock = std::chrono::system_clock;

// The model: one entry per schema version, each taking the store from the
// version before it. Append new versions; never change a shipped one.
const std::vector<std::string>& migrations() {
    static const std::vector<std::string> all = {
        // 1: groups of copied contents and their links. Dates are microseconds
        // since 1970 UTC. Deleting a group deletes its links.
        R"sql(
        CREATE TABLE LinkGroup (
            id INTEGER PRIMARY KEY,
            contextStr TEXT,
            dateCreated INTEGER,
            uuid TEXT
        );
        CREATE TABLE Link (
            id INTEGER PRIMARY KEY,
            bundleID TEXT,
            dateCreated INTEGER,
            hostname TEXT,
            notes TEXT,
            scheme TEXT,
            urlStr TEXT,
            uuid TEXT,
            groupID INTEGER REFERENCES LinkGroup(id) ON DELETE CASCADE
        );
        -- Covers the list of links, newest first, so it reads no table rows.
        CREATE INDEX LinkByDateCreated ON Link(dateCreated DESC, id, urlStr, groupID);
        CREATE INDEX LinkByGroup ON Link(groupID);
        CREATE INDEX LinkGroupByDateCreated ON LinkGroup(dateCreated DESC);
        )sql",
    };
    return all;
}

std::optional<std::int64_t> toMicroseconds(const std::optional<Clock::time_point>& date) {
    if (!date)
        return std::nullopt;
    return std::chrono::duration_cast<std::chrono::microseconds>(date->time_since_epoch()).count();
}

// A stored date beyond what the clock can hold (the store is a file anyone
// can write) reads as the clock's first or last moment.
std::optional<Clock::time_point> fromMicroseconds(const std::optional<std::int64_t>& value) {
    if (!value)
        return std::nullopt;
    using std::chrono::microseconds;
    // The clock's own range in microseconds; for a clock with microsecond or finer ticks, any
    // value inside it converts back without overflow.
    constexpr auto latest = std::chrono::duration_cast<microseconds>(Clock::duration::max());
    constexpr auto earliest = std::chrono::duration_cast<microseconds>(Clock::duration::min());
    if (*value > latest.count())
        return Clock::time_point::max();
    if (*value < earliest.count())
        return Clock::time_point::min();
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(microseconds(*value)));
}

// The column order must match the positions readLink reads, 0 to 8.
constexpr const char* linkColumns =
    "id, bundleID, dateCreated, hostname, notes, scheme, urlStr, uuid, groupID";

// Reads by position, so the SELECT must list linkColumns in order; a NULL id reads as 0.
Link readLink(const Store::Statement& row) {
    Link link;
    link.id = row.integer(0).value_or(0);
    link.bundleID = row.text(1);
    link.dateCreated = fromMicroseconds(row.integer(2));
    link.hostname = row.text(3);
    link.notes = row.text(4);
    link.scheme = row.text(5);
    link.urlStr = row.text(6);
    link.uuid = row.text(7);
    link.group = row.integer(8);
    return link;
}

} // namespace

// Built on first use with the store in the application folder.
Database& Database::shared() {
    static Database database(storeURL());
    return database;
}

Database::Database(std::string path)
    : storePath(std::move(path)), writing(std::make_unique<SerialQueue>()) {}

// The queue is destroyed first, before the connections its queued work uses.
Database::~Database() {
    writing.reset();
}

std::string Database::storeURL() {
    return FileManager::appendPathComponent(Constants::appSupportDirectory(), "Quillmote.sqlite");
}

// When the store is already set up, the completion runs at once on the calling thread, not through
// the main queue.
void Database::setup(std::function<void()> completion) {
    if (isReady) {
        if (completion)
            completion();
        return;
    }
    std::string error;
    // The reader opens only after the writer did, so a failed open leaves both absent and the
    // finders return empty.
    std::unique_ptr<Store> opened = Store::open(storePath, migrations(), &error);
    if (opened)
        reader = Store::open(storePath, migrations(), &error);
    // From here on the writing connection is the writing thread's alone.
    writing->async([this, opened = std::shared_ptr<Store>(std::move(opened))]() mutable {
        writer = std::move(opened);
    });
    isReady = true;
    if (completion)
        Dispatch::main(std::move(completion));
}

// The task holds a copy of the shared_ptr, which keeps the item alive until the task has run.
void Database::save(const std::shared_ptr<ClipboardItem>& clipboardItem,
                    std::function<void()> completion) {
    writing->async([this, clipboardItem, completion = std::move(completion)]() mutable {
        if (clipboardItem)
            store(clipboardItem);
        if (completion)
            Dispatch::main(std::move(completion));
    });
}

// Runs only inside save's tasks, on the writing queue.
void Database::store(const std::shared_ptr<ClipboardItem>& clipboardItem) {
    ClipboardItem& item = *clipboardItem;
    // The plain text is read once: it gives the URLs and is the group's text.
    std::optional<std::string> text = item.contentsText();
    // Without text, the item's existing extractedURLs are kept and decide the rest.
    if (text)
        item.extractedURLs = ClipboardItem::extractURLs(*text);
    if (item.extractedURLs.empty())
        return;
    // Items are compared by content: copying the same text twice stores one group. Items without
    // URLs never become the last item, so they do not break the match.
    if (lastClipboardItem && *lastClipboardItem == item)
        return;
    // lastClipboardItem is set even when there is no writer, so repeats are skipped while the
    // store is closed too.
    lastClipboardItem = clipboardItem;
    if (!writer)
        return;

    // The group and all its links are one transaction: a content is stored
    // whole or not at all. A failed save is dropped, as the item is now the
    // last one and will not be offered again.
    writer->save([&](Store& s) {
        // One timestamp for the group and all its links, so they sort as a block and the id
        // tie-break keeps them in text order.
        Clock::time_point date = Clock::now();
        LinkGroup group = LinkGroup::inserted();
        group.dateCreated = date;
        group.contextStr = std::move(text);
        Store::Statement insertGroup =
            s.prepare("INSERT INTO LinkGroup (contextStr, dateCreated, uuid) VALUES (?, ?, ?)");
        if (!insertGroup.bind(1, group.contextStr)
                 .bind(2, toMicroseconds(group.dateCreated))
                 .bind(3, group.uuid)
                 .run())
            return false;
        // addLinksObject copies the group's id into each link, so links are added only after the
        // id is known.
        group.id = s.lastInsertRowId();

        Store::Statement insertLink =
            s.prepare("INSERT INTO Link (dateCreated, urlStr, uuid, groupID) VALUES (?, ?, ?, ?)");
        for (const std::string& url : item.extractedURLs) {
            Link link = Link::inserted();
            link.dateCreated = date;
            link.urlStr = url;
            // group.links only feeds the rows; the group itself is not kept after the save.
            group.addLinksObject(std::move(link));
            const Link& added = group.links.back();
            // The statement is reset before binding again, so one prepared statement serves every
            // URL.
            insertLink.reset();
            if (!insertLink.bind(1, toMicroseconds(added.dateCreated))
                     .bind(2, added.urlStr)
                     .bind(3, added.uuid)
                     .bind(4, added.group)
                     .run())
                return false;
        }
        return true;
    });
}

std::vector<Link> Database::findAllLinksSortedByDateCreated(bool ascending) const {
    std::vector<Link> links;
    if (!reader)
        return links;
    // The count only sizes the vector ahead of time; if it cannot be read, the list simply grows
    // as rows arrive.
    Store::Statement count = reader->prepare("SELECT count(*) FROM Link");
    if (count.step())
        links.reserve(static_cast<std::size_t>(count.integer(0).value_or(0)));
    // Reads only the four columns that the LinkByDateCreated index holds. id breaks ties: links of
    // one content share a date, and their ids rise in insert order, which is their text order.
    Store::Statement query =
        reader->prepare(std::string("SELECT id, dateCreated, urlStr, groupID FROM Link "
                                    "ORDER BY dateCreated ") +
                        (ascending ? "ASC" : "DESC") + ", id ASC");
    while (query.step()) {
        Link& link = links.emplace_back();
        link.id = query.integer(0).value_or(0);
        link.dateCreated = fromMicroseconds(query.integer(1));
        link.urlStr = query.text(2);
        link.group = query.integer(3);
    }
    // An error partway through the read empties the list rather than returning part of it.
    if (query.failed())
        links.clear();
    return links;
}

std::vector<LinkGroup> Database::findAllLinkGroupsSortedByDateCreated(bool ascending) const {
    std::vector<LinkGroup> groups;
    if (!reader)
        return groups;
    Store::Statement query =
        reader->prepare(std::string("SELECT id, contextStr, dateCreated, uuid FROM LinkGroup "
                                    "ORDER BY dateCreated ") +
                        (ascending ? "ASC" : "DESC") + ", id ASC");
    // Maps each group id to its position, so links attach in one pass over Link.
    std::map<std::int64_t, std::size_t> indexOf;
    while (query.step()) {
        LinkGroup group;
        group.id = query.integer(0).value_or(0);
        group.contextStr = query.text(1);
        group.dateCreated = fromMicroseconds(query.integer(2));
        group.uuid = query.text(3);
        indexOf[group.id] = groups.size();
        groups.push_back(std::move(group));
    }
    Store::Statement links =
        reader->prepare(std::string("SELECT ") + linkColumns + " FROM Link ORDER BY id ASC");
    while (links.step()) {
        Link link = readLink(links);
        // Links without a group, or whose group the first query did not return, are dropped.
        if (link.group)
            if (auto found = indexOf.find(*link.group); found != indexOf.end())
                groups[found->second].links.push_back(std::move(link));
    }
    if (query.failed() || links.failed())
        groups.clear();
    return groups;
}
