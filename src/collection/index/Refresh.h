#pragma once

#include "collection/index/SourceTable.h"
#include "collection/model/Mark.h"
#include "collection/model/PlainMarks.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class BookmarksImporter;
class DispatchGroup;
class MarkIndex;
class ProfileDiscovery;
struct PreparedMarks;
class SerialQueue;
class SourceMemo;

// Rebuilds the index from one importer per enabled source and profile, off
// the main thread, and publishes it whole: the index that searches see is
// replaced, never changed. Its state belongs to the main queue.
class Refresh {
public:
    // Reads the sources and the profiles found as they are at each start.
    Refresh(const SourceTable& table, const ProfileDiscovery& discovery);
    ~Refresh();
    Refresh(const Refresh&) = delete;
    Refresh& operator=(const Refresh&) = delete;

    // The completion gets false at once when a refresh is already running,
    // else true on the main queue once every importer has delivered.
    void start(std::function<void(bool)> completion = {});
    // Schedules on the main queue the removal of that importer from importers().
    void importerDidFinish(const std::string& uuid);

    // The published index: the marks searches see.
    const std::shared_ptr<MarkIndex>& current() const { return index; }
    // Changes with each index published (the use counts follow it).
    std::uint64_t epoch() const { return indexEpoch; }
    // Changes whenever marks come or go, and at the end of every refresh.
    // Safe from any thread.
    std::uint64_t generation() const { return published.load(); }
    // Posted (NotificationCenter) on the main queue at the end of every
    // refresh, once the new index is the one searches see.
    static constexpr const char* generationChangedNotification = "BookmarksGenerationChanged";
    const std::vector<std::shared_ptr<BookmarksImporter>>& importers() const { return running; }
    bool isRefreshing() const { return refreshing; }

private:
    // Alive while the refresh is: deliveries that arrive later find it gone.
    struct Lifeline {
        Refresh* refresh;
    };

    // Starts what the source's row says: nothing, one importer, or one per
    // profile or granted file.
    void startSource(const SourceTable::Row& row, DispatchGroup& group);
    // Enters the group, gives the importer a fresh uuid and appends it to
    // importers(); false for a null importer, which starts nothing.
    bool list(const std::shared_ptr<BookmarksImporter>& importer, DispatchGroup& group);
    // A source it cannot reach (a grant that does not resolve): its importer,
    // made without a file, is listed, then finishes at once without a start.
    void listUnstarted(const std::shared_ptr<BookmarksImporter>& importer, DispatchGroup& group);
    // Lists the importer and starts it with the delivery completion. The marks of
    // importers started in start order go in in the order of their starts.
    void startImporter(std::shared_ptr<BookmarksImporter> importer, const SourceTable::Row& row,
                       DispatchGroup& group);
    using Batch = std::shared_ptr<const PreparedMarks>;
    // The batch of plain marks an importer handed over; an empty one for none.
    static Batch prepared(std::optional<PlainMarks> marks);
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
    static void startThroughMemo(const std::shared_ptr<BookmarksImporter>& importer,
                                 Mark::Source source, const std::shared_ptr<SourceMemo>& memo,
                                 const std::function<void(Batch)>& handOver);
    // The prepared deliveries of one refresh, taken in delivery order.
    struct Deliveries;
    // One delivery's prepared marks and the group it leaves.
    struct Delivery;
    // On the main queue: takes in one prepared delivery, and hands every one
    // whose turn has come to the builder (only leaves the group when the
    // index is gone).
    static void addMarks(const std::weak_ptr<Lifeline>& lifeline,
                         const std::shared_ptr<Deliveries>& deliveries, std::uint64_t ticket,
                         Delivery ready);
    static void takeWaiting(Refresh* self, const std::shared_ptr<Deliveries>& deliveries);
    // Hands the taken batches not yet built to the builder.
    void build(const std::shared_ptr<Deliveries>& pending);
    // Every importer has delivered: the new index is published once built,
    // or the last one stays when its marks came again exactly.
    void finishRefresh(std::function<void(bool)> completion);
    // Makes built the index searches see (main queue); answers the one it
    // replaces.
    std::shared_ptr<MarkIndex> publish(std::shared_ptr<MarkIndex> built);
    void removeImporter(const std::string& uuid);

    const SourceTable& sources;
    const ProfileDiscovery& profiles;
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
    std::shared_ptr<Lifeline> lifeline;
    std::shared_ptr<Deliveries> deliveries;
};
