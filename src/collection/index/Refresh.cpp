#include "collection/index/Refresh.h"

#include "collection/importers/BookmarksImporter.h"
#include "collection/index/MarkIndex.h"
#include "collection/index/PreparedMarks.h"
#include "collection/index/ProfileDiscovery.h"
#include "collection/index/SourceMemo.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/DispatchGroup.h"
#include "platform/runtime/FreedMemory.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/SerialQueue.h"
#include "platform/text/Uuid.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <utility>

// A delivery draws a ticket when its completion is called and prepares its
// marks on that thread, off the main thread when the importer ran off it.
// The main queue then takes the prepared batches in ticket order: a batch
// that was ready before one delivered earlier waits for it. The custom,
// Firefox, Hook and iCloud Tabs importers hand over their marks in the order
// of their starts however long each one reads: each has a place in that
// order, and draws its ticket on the main queue once every one before it has
// drawn its own. The batches taken go, in that order, to the builder: a
// thread of its own that inserts them into the new index, which the main
// queue publishes in one step once every importer has delivered.
struct Refresh::Delivery {
    Batch batch;
    DispatchGroup group;
};

struct Refresh::Deliveries {
    std::atomic<std::uint64_t> tickets{0};
    // For the main queue only.
    std::uint64_t nextToInsert = 0;
    std::map<std::uint64_t, Delivery> waiting;
    // The places in start order handed out, the next one to draw, and the
    // batches that wait for the ones before them.
    std::uint64_t startPlaces = 0;
    std::uint64_t nextToDraw = 0;
    std::map<std::uint64_t, Delivery> waitingToDraw;
    // How many deliveries the refresh waits for, how many came in turn, and
    // the batches taken so far in delivery order (not the empty ones).
    std::size_t expected = 0;
    std::size_t arrived = 0;
    std::vector<Batch> taken;
    // Whether the batches taken differ from those of the published index
    // (until they do, nothing needs building), and how many went to the
    // builder.
    bool differs = false;
    std::size_t sent = 0;
    // The index being built: the builder's alone from the first batch sent
    // until the main queue gets it back.
    std::shared_ptr<MarkIndex> filling = std::make_shared<MarkIndex>();
};

Refresh::Refresh(const SourceTable& table, const ProfileDiscovery& discovery)
    : sources(table), profiles(discovery), index(std::make_shared<MarkIndex>()),
      builder(std::make_unique<SerialQueue>()), memo(std::make_shared<SourceMemo>()),
      lifeline(std::make_shared<Lifeline>(Lifeline{this})) {}

Refresh::~Refresh() {
    // The builder's work holds what it needs; it ends before the index goes.
    builder.reset();
}

void Refresh::start(std::function<void(bool)> completion) {
    if (refreshing) {
        if (completion)
            completion(false);
        return;
    }
    refreshing = true;
    DispatchGroup group;
    // The marks are read again into a new index, built off the main thread.
    // Until it is complete, searches go on seeing the last complete one: a
    // refresh (every minute, and after the search window closes) must not
    // leave a search with few or no rows. During the first refresh, which
    // has nothing to show meanwhile, the marks in so far are seen after each
    // delivery.
    deliveries = std::make_shared<Deliveries>();

    for (const SourceTable::Row& row : sources.rows())
        if (sources.isEnabled(row.source))
            startSource(row, group);

    std::weak_ptr<Lifeline> weak = lifeline;
    group.notify([weak, completion = std::move(completion)]() mutable {
        if (auto alive = weak.lock()) {
            alive->refresh->finishRefresh(std::move(completion));
            return;
        }
        if (completion)
            completion(true);
    });
}

void Refresh::finishRefresh(std::function<void(bool)> completion) {
    memo->forgetUnused();
    auto done = deliveries;
    auto end = [this, completion = std::move(completion)](std::shared_ptr<MarkIndex> built,
                                                          std::vector<Batch> before) {
        std::shared_ptr<MarkIndex> replaced;
        if (built)
            replaced = publish(std::move(built));
        // Something not in the marks may have changed with them (the iCloud
        // device table): what is made from them is made again.
        ++published;
        completedOnce = true;
        refreshing = false;
        NotificationCenter::defaultCenter().post(generationChangedNotification);
        // Freeing what is no longer needed takes time proportional to it: a
        // worker does that, beside the next build. The reading and the
        // replaced index freed much more than the new index holds, so the
        // pages go back to the system after.
        Dispatch::global([replaced = std::move(replaced), before = std::move(before)]() mutable {
            replaced.reset();
            before.clear();
            FreedMemory::returnToSystem();
        });
        if (completion)
            completion(true);
    };
    if (!done->differs && done->taken.size() == indexParts.size() && completedOnce) {
        // Every batch came again as it was: the index would be the same.
        end(nullptr, {});
        return;
    }
    done->differs = true;
    build(done);
    std::weak_ptr<Lifeline> weak = lifeline;
    builder->async([weak, done, end = std::move(end)]() mutable {
        Dispatch::main([weak, done, end = std::move(end)]() mutable {
            if (auto alive = weak.lock()) {
                Refresh& self = *alive->refresh;
                std::vector<Batch> before = std::exchange(self.indexParts, done->taken);
                end(done->filling, std::move(before));
            }
        });
    });
}

std::shared_ptr<MarkIndex> Refresh::publish(std::shared_ptr<MarkIndex> built) {
    ++indexEpoch;
    ++published;
    return std::exchange(index, std::move(built));
}

void Refresh::startSource(const SourceTable::Row& row, DispatchGroup& group) {
    if (!row.makeImporter)
        return;
    switch (row.reach) {
    case SourceTable::Reach::None:
        return;
    case SourceTable::Reach::Once:
        startImporter(row.makeImporter({}), row, group);
        return;
    case SourceTable::Reach::EachProfile:
        for (const std::string& path : profiles.of(row.source))
            startImporter(row.makeImporter(path), row, group);
        return;
    case SourceTable::Reach::GrantedFile:
        if (auto file = row.grantedFile ? row.grantedFile() : std::nullopt)
            startImporter(row.makeImporter(*file), row, group);
        else
            listUnstarted(row.makeImporter({}), group);
        return;
    }
}

bool Refresh::list(const std::shared_ptr<BookmarksImporter>& importer, DispatchGroup& group) {
    if (!importer)
        return false;
    group.enter();
    ++deliveries->expected;
    importer->uuid = Uuid::make();
    running.push_back(importer);
    return true;
}

void Refresh::listUnstarted(const std::shared_ptr<BookmarksImporter>& importer,
                            DispatchGroup& group) {
    // Listed like any other, then finished at once as one that found nothing.
    if (list(importer, group))
        importerCompletion(importer->uuid, group)(BookmarksImporter::Marks{});
}

Refresh::Batch Refresh::prepared(std::optional<PlainMarks> marks) {
    // The batch lets the text the marks are views into go as soon as it has
    // copied them.
    return marks ? std::make_shared<const PreparedMarks>(std::move(*marks))
                 : std::make_shared<const PreparedMarks>();
}

void Refresh::startImporter(std::shared_ptr<BookmarksImporter> importer,
                            const SourceTable::Row& row, DispatchGroup& group) {
    if (!list(importer, group))
        return;
    std::optional<std::uint64_t> place;
    if (row.inStartOrder)
        place = deliveries->startPlaces++;
    if (importer->sourceFiles().empty()) {
        if (importer->givesPlainMarks()) {
            auto handOver = deliver(importer->uuid, group, place);
            importer->getPlainBookmarks([handOver](std::optional<PlainMarks> marks) {
                handOver(prepared(std::move(marks)));
            });
            return;
        }
        importer->getBookmarks(importerCompletion(importer->uuid, group, place));
        return;
    }
    auto handOver = deliver(importer->uuid, group, place);
    Dispatch::global(
        [importer = std::move(importer), source = row.source, memo = memo,
         handOver = std::move(handOver)] { startThroughMemo(importer, source, memo, handOver); });
}

void Refresh::startThroughMemo(const std::shared_ptr<BookmarksImporter>& importer,
                               Mark::Source source, const std::shared_ptr<SourceMemo>& memo,
                               const std::function<void(Batch)>& handOver) {
    const std::vector<std::string> files = importer->sourceFiles();
    // The source tells Chrome, Brave and Edge apart on one path.
    const std::string key = std::to_string(static_cast<int>(source)) + '\n' + files.front();
    // Taken before the read: a change during the read makes the next
    // refresh read again.
    auto identity = SourceMemo::identityOf(files);
    if (identity)
        if (auto kept = memo->find(key, *identity)) {
            handOver(std::move(kept));
            return;
        }
    // A failed read (a lock, too little memory) may go otherwise next time.
    auto keep = [memo, key, identity = std::move(identity),
                 handOver](std::shared_ptr<const PreparedMarks> batch, bool read) mutable {
        if (identity && read)
            batch = memo->keep(key, std::move(*identity), std::move(batch));
        handOver(std::move(batch));
    };
    if (importer->givesPlainMarks()) {
        importer->getPlainBookmarks(
            [keep = std::move(keep)](std::optional<PlainMarks> marks) mutable {
                const bool read = marks.has_value();
                keep(prepared(std::move(marks)), read);
            });
        return;
    }
    importer->getBookmarks([keep =
                                std::move(keep)](std::optional<std::vector<Mark>> marks) mutable {
        const bool read = marks.has_value();
        keep(std::make_shared<const PreparedMarks>(read ? std::move(*marks) : std::vector<Mark>{}),
             read);
    });
}

std::function<void(std::optional<std::vector<Mark>>)>
Refresh::importerCompletion(const std::string& uuid, const DispatchGroup& group,
                            std::optional<std::uint64_t> startPlace) {
    return [handOver = deliver(uuid, group, startPlace)](std::optional<std::vector<Mark>> marks) {
        handOver(
            std::make_shared<const PreparedMarks>(marks ? std::move(*marks) : std::vector<Mark>{}));
    };
}

std::function<void(Refresh::Batch)> Refresh::deliver(const std::string& uuid,
                                                     const DispatchGroup& group,
                                                     std::optional<std::uint64_t> startPlace) {
    // Runs on the importer's thread: it schedules the two main-queue hops,
    // removal first, so an importer has left importers() before its marks
    // are taken, and both before its share of the group is left. The marks
    // were prepared on that thread; the ticket keeps them in order.
    std::weak_ptr<Lifeline> weak = lifeline;
    return [weak, uuid, group, deliveries = deliveries, startPlace](Batch batch) {
        std::optional<std::uint64_t> ticket;
        if (!startPlace)
            ticket = deliveries->tickets.fetch_add(1);
        Dispatch::main([weak, uuid] {
            if (auto alive = weak.lock())
                alive->refresh->removeImporter(uuid);
        });
        Delivery ready{std::move(batch), group};
        Dispatch::main([weak, deliveries, ticket, startPlace, ready = std::move(ready)]() mutable {
            if (ticket) {
                addMarks(weak, deliveries, *ticket, std::move(ready));
                return;
            }
            auto& waiting = deliveries->waitingToDraw;
            waiting.emplace(*startPlace, std::move(ready));
            for (auto it = waiting.begin();
                 it != waiting.end() && it->first == deliveries->nextToDraw;
                 it = waiting.erase(it), ++deliveries->nextToDraw)
                addMarks(weak, deliveries, deliveries->tickets.fetch_add(1), std::move(it->second));
        });
    };
}

void Refresh::importerDidFinish(const std::string& uuid) {
    std::weak_ptr<Lifeline> weak = lifeline;
    Dispatch::main([weak, uuid] {
        if (auto alive = weak.lock())
            alive->refresh->removeImporter(uuid);
    });
}

void Refresh::addMarks(const std::weak_ptr<Lifeline>& lifeline,
                       const std::shared_ptr<Deliveries>& deliveries, std::uint64_t ticket,
                       Delivery ready) {
    deliveries->waiting.emplace(ticket, std::move(ready));
    auto alive = lifeline.lock();
    takeWaiting(alive ? alive->refresh : nullptr, deliveries);
}

void Refresh::takeWaiting(Refresh* self, const std::shared_ptr<Deliveries>& deliveries) {
    auto& waiting = deliveries->waiting;
    for (auto it = waiting.begin(); it != waiting.end() && it->first == deliveries->nextToInsert;
         it = waiting.erase(it), ++deliveries->nextToInsert) {
        Delivery& delivery = it->second;
        // An empty delivery adds nothing: a refresh that gets it before or
        // after another one (the order of deliveries follows their reads)
        // still keeps the index of the last.
        ++deliveries->arrived;
        if (!self || delivery.batch->size() == 0) {
            delivery.group.leave();
            continue;
        }
        const std::size_t place = deliveries->taken.size();
        deliveries->taken.push_back(std::move(delivery.batch));
        // While the batches are those the published index was built from,
        // nothing is built: the refresh may well keep that index.
        if (!deliveries->differs && self->completedOnce && place < self->indexParts.size()) {
            const Batch& now = deliveries->taken[place];
            const Batch& before = self->indexParts[place];
            deliveries->differs = now != before && !now->sameMarks(*before);
        } else {
            deliveries->differs = true;
        }
        // The group is left at once: the end of the refresh waits for the
        // builder's work, which comes after every batch's.
        delivery.group.leave();
    }
    if (self && deliveries->differs)
        self->build(deliveries);
}

void Refresh::build(const std::shared_ptr<Deliveries>& pending) {
    if (pending->sent == pending->taken.size())
        return;
    std::vector<Batch> batches(pending->taken.begin() + static_cast<std::ptrdiff_t>(pending->sent),
                               pending->taken.end());
    pending->sent = pending->taken.size();
    // During the first refresh the marks in so far are seen while more are
    // to come: a copy, so that the builder goes on with its own.
    const bool showSoFar = !completedOnce && pending->arrived < pending->expected;
    std::weak_ptr<Lifeline> weak = lifeline;
    builder->async([weak, pending, batches = std::move(batches), showSoFar] {
        for (const Batch& batch : batches)
            pending->filling->insert(batch);
        if (!showSoFar)
            return;
        auto soFar = std::make_shared<MarkIndex>(*pending->filling);
        Dispatch::main([weak, pending, soFar = std::move(soFar)]() mutable {
            auto alive = weak.lock();
            if (alive && alive->refresh->deliveries == pending && !alive->refresh->completedOnce)
                // The last index goes on a worker, unless rows of a search
                // still hold it. Nothing else reads it any more.
                Dispatch::global([before = alive->refresh->publish(std::move(soFar))] {});
        });
    });
}

void Refresh::removeImporter(const std::string& uuid) {
    std::erase_if(running, [&](const auto& importer) { return importer->uuid == uuid; });
}
