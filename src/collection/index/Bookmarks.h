#pragma once

#include "collection/index/ProfileDiscovery.h"
#include "collection/index/Ranking.h"
#include "collection/index/SourceTable.h"
#include "collection/index/UseCounts.h"
#include "collection/model/Mark.h"
#include "platform/files/UserDefaults.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class BookmarksImporter;
class DispatchGroup;
class MarkIndex;
class MarkRows;
struct PreparedMarks;
class SerialQueue;
class SourceMemo;
class Timer;

// The bookmark index of the system: the marks of the last refresh, the
// browsers' profiles, the refresh that rebuilds the marks from one importer
// per enabled source and profile, and the search over them. Its state belongs
// to the main queue: it is read and changed only there.
class Bookmarks {
public:
    using Mark = ::Mark;

    // The one index, made on first use (on the main thread); it lives as long
    // as the process.
    static Bookmarks& shared();
    virtual ~Bookmarks();
    Bookmarks(const Bookmarks&) = delete;
    Bookmarks& operator=(const Bookmarks&) = delete;

    // Rescans the browsers' profile folders (those the source table names).
    void findBrowserProfiles();
    // A newer custom bookmarks text arrived: refresh.
    void didGetNewData();
    // Rebuilds the marks from one importer per enabled source and profile.
    // The completion gets false at once when a refresh is already running,
    // else true on the main queue once every importer has delivered.
    void refresh(std::function<void(bool)> completion = {});
    // Schedules on the main queue the removal of that importer from importers().
    void importerDidFinish(const std::string& uuid);

    // The rows for a query, ranked: the marks of enabled sources that match
    // (every one without a query), one row per "title:URL" with the sources of
    // all marks folded into it, most used first, then by title. The rows
    // refer to the index's marks (a later refresh leaves them as they were)
    // and are ranked as far as they are read.
    MarkRows search(const std::optional<std::string>& filter);
    // The first n rows of search(nullopt) whose URL keep accepts (every row
    // without keep), in the same order, ranking no more of the list than it
    // takes: for the start page, which shows the top rows and URL templates.
    std::vector<Mark> topRanked(std::size_t n,
                                const std::function<bool(std::string_view url)>& keep = {});
    // The marks of enabled sources that match the query, in index order.
    std::vector<Mark> filterMarks(const std::string& query) const;
    // The marks of enabled sources, in index order.
    std::vector<Mark> enabledMarks() const;
    // Whether row a comes before row b: the higher use count of its URL, then
    // the lesser title. Reads the counts from the settings at each call.
    static bool compareByUse(const Mark& a, const Mark& b);
    // Whether the characters of query occur in text in order; true for an
    // empty query. Case-sensitive; canonically equivalent characters are equal.
    static bool fuzzyMatch(std::string_view query, std::string_view text);
    // Whether the marks of a source are listed (its setting, read afresh).
    static bool isSourceEnabled(Mark::Source source);
    // The sources, each described once.
    const SourceTable& sourceTable() const { return sources; }

    // A number that changes whenever marks come or go, and at the end of
    // every refresh (which also rebuilds the table of iCloud devices). Safe
    // from any thread: it lets other threads tell whether something made
    // from the marks is out of date.
    std::uint64_t generation() const;

    // The state, for the main queue only.
    std::vector<Mark> marks() const;
    std::size_t markCount() const;
    bool containsMark(const Mark& mark) const;
    const std::vector<std::shared_ptr<BookmarksImporter>>& importers() const { return running; }
    // The bookmarks files of a source's profiles, as the last scan found them.
    const std::vector<std::string>& profilePaths(Mark::Source source) const {
        return profiles.of(source);
    }
    bool isRefreshing() const { return refreshing; }
    const std::shared_ptr<Timer>& refreshTimer() const { return timer; }

protected:
    Bookmarks();
    // An index of other sources (tests give theirs).
    explicit Bookmarks(SourceTable sources);

private:
    // Alive while the index is: deliveries that arrive later find it gone.
    struct Lifeline {
        Bookmarks* index;
    };

    // Starts what the source's row says: nothing, one importer, or one per
    // profile or granted file.
    void startSource(const SourceTable::Row& row, DispatchGroup& group);
    // A source it cannot reach (a grant that does not resolve): its importer,
    // made without a file, is listed, then finishes at once without a start.
    void listUnstarted(std::shared_ptr<BookmarksImporter> importer, DispatchGroup& group);
    // Enters the group, gives the importer a fresh uuid, appends it to
    // importers() and starts it with the delivery completion. The marks of
    // importers started in start order go in in the order of their starts.
    void startImporter(std::shared_ptr<BookmarksImporter> importer, const SourceTable::Row& row,
                       DispatchGroup& group);
    using Batch = std::shared_ptr<const PreparedMarks>;
    // What an importer's completion does with its marks: prepares them on
    // the importer's thread and hands them to deliver().
    std::function<void(std::optional<std::vector<Mark>>)>
    importerCompletion(const std::string& uuid, const DispatchGroup& group,
                       std::optional<std::uint64_t> startPlace = std::nullopt);
    // Schedules, for an importer's prepared marks (any thread), the two
    // main-queue hops: its removal from importers(), then its marks' turn.
    std::function<void(Batch)> deliver(const std::string& uuid, const DispatchGroup& group,
                                       std::optional<std::uint64_t> startPlace);
    // Starts an importer of files through the memo: the marks of its last
    // read when its files did not change since, else a read that is kept.
    static void startThroughMemo(std::shared_ptr<BookmarksImporter> importer, Mark::Source source,
                                 std::shared_ptr<SourceMemo> memo,
                                 std::function<void(Batch)> handOver);
    // The prepared deliveries of one refresh, taken in delivery order.
    struct Deliveries;
    // One delivery's prepared marks and the group it leaves.
    struct Delivery;
    // On the main queue: takes in one prepared delivery, and hands every one
    // whose turn has come to the builder (only leaves the group when the
    // index is gone).
    static void addMarks(const std::weak_ptr<Lifeline>& lifeline,
                         const std::shared_ptr<Deliveries>& deliveries, std::uint64_t ticket,
                         Delivery delivery);
    static void takeWaiting(Bookmarks* self, const std::shared_ptr<Deliveries>& deliveries);
    // Hands the taken batches not yet built to the builder.
    void build(const std::shared_ptr<Deliveries>& deliveries);
    // Every importer has delivered: the new index is published once built,
    // or the last one stays when its marks came again exactly.
    void finishRefresh(std::function<void(bool)> completion);
    // Makes index the one searches see (main queue); answers the one it
    // replaces.
    std::shared_ptr<MarkIndex> publish(std::shared_ptr<MarkIndex> index);
    void removeImporter(const std::string& uuid);
    std::vector<std::uint32_t> candidates(const std::optional<std::string>& filter) const;
    void collectCandidates(const std::optional<std::string>& filter,
                           std::vector<std::uint32_t>& out) const;

    SourceTable sources;
    ProfileDiscovery profiles;
    // The marks searches see, never changed once published. Replaced by a
    // refresh: rows of earlier searches keep the marks they refer to.
    std::shared_ptr<MarkIndex> index;
    // The batches index was built from, in order: a refresh whose deliveries
    // are these again keeps index rather than build the same one.
    std::vector<Batch> indexParts;
    bool completedOnce = false;
    std::uint64_t indexEpoch = 0;
    // Counts publications and refreshes; the one thing other threads read.
    std::atomic<std::uint64_t> published{0};
    // Builds the next index off the main thread, one batch after another.
    std::unique_ptr<SerialQueue> builder;
    // The marks of unchanged browser files.
    std::shared_ptr<SourceMemo> memo;
    std::vector<std::shared_ptr<BookmarksImporter>> running;
    bool refreshing = false;
    std::shared_ptr<Timer> timer;
    std::shared_ptr<Lifeline> lifeline;
    std::shared_ptr<Deliveries> deliveries;
    std::uint64_t newDataObserver = 0;
    UseCounts counts;
    Ranking ranking;
    // Kept between searches for its memory.
    std::vector<std::uint32_t> foundScratch;
};
