#pragma once

#include "collection/index/ProfileDiscovery.h"
#include "collection/index/Ranking.h"
#include "collection/index/Refresh.h"
#include "collection/index/SourceTable.h"
#include "collection/index/UseCounts.h"
#include "collection/model/Mark.h"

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
class MarkRows;
class Timer;

// The bookmark index of the system, the one door the rest of the program
// uses: the marks of the last refresh, the browsers' profiles, the refresh
// that rebuilds the marks from one importer per enabled source and profile,
// and the search over them, each the job of a class of its own (the source
// table, ProfileDiscovery, Refresh, UseCounts, Ranking). Its state belongs to
// the main queue: it is read and changed only there.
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
    // Posted (NotificationCenter) on the main queue each time the generation
    // changes, once the new index is the one searches see.
    static constexpr const char* generationChangedNotification =
        Refresh::generationChangedNotification;

    // The state, for the main queue only.
    std::vector<Mark> marks() const;
    std::size_t markCount() const;
    bool containsMark(const Mark& mark) const;
    const std::vector<std::shared_ptr<BookmarksImporter>>& importers() const {
        return indexRefresh.importers();
    }
    // The bookmarks files of a source's profiles, as the last scan found them.
    const std::vector<std::string>& profilePaths(Mark::Source source) const {
        return profiles.of(source);
    }
    bool isRefreshing() const { return indexRefresh.isRefreshing(); }
    const std::shared_ptr<Timer>& refreshTimer() const { return timer; }

protected:
    Bookmarks();
    // An index of other sources (tests give theirs).
    explicit Bookmarks(SourceTable table);

private:
    // Alive while the index is: the timer and the notification find it gone.
    struct Lifeline {
        Bookmarks* index;
    };

    void collectCandidates(const std::optional<std::string>& filter,
                           std::vector<std::uint32_t>& out) const;
    std::vector<std::uint32_t> candidates(const std::optional<std::string>& filter) const;

    SourceTable sources;
    ProfileDiscovery profiles;
    Refresh indexRefresh;
    UseCounts counts;
    Ranking ranking;
    // Kept between searches for its memory.
    std::vector<std::uint32_t> foundScratch;
    std::shared_ptr<Timer> timer;
    std::shared_ptr<Lifeline> lifeline;
    std::uint64_t newDataObserver = 0;
};
