/*
 * Bookmarks is the process-wide entry point to the bookmark index. Its constructor scans browser
 * profiles and wires two callbacks that refresh the index: a CloudKit new-data notification and a
 * timer. Both reach the index only through a weak Lifeline, so they do nothing once the index is
 * gone. Every read goes to the MarkIndex that indexRefresh currently holds. Searches combine that
 * index with the enabled flags of the source table, a MarkMatcher built from the user's settings,
 * UseCounts and Ranking.
 */
#include "collection/index/Bookmarks.h"

#include "collection/index/MarkIndex.h"
#include "collection/index/MarkMatcher.h"
#include "collection/model/Constants.h"
#include "platform/files/UserDefaults.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Timer.h"
#include "platform/text/Text.h"

#include <utility>

using Mark = Bookmarks::Mark;
using Source = Mark::Source;

Bookmarks& Bookmarks::shared() {
    // Never destroyed: the index, its timer and its observer last as long as
    // the process.
    static Bookmarks* index = new Bookmarks();
    return *index;
}

Bookmarks::Bookmarks() : Bookmarks(SourceTable::standard()) {}

// indexRefresh is handed sources and profiles. They are declared before it in the class, so both
// are built by the time it is.
Bookmarks::Bookmarks(SourceTable table)
    : sources(std::move(table)), indexRefresh(sources, profiles),
      lifeline(std::make_shared<Lifeline>(Lifeline{this})) {
    // The callbacks keep only this weak reference. The lifeline is destroyed together with the
    // index, so lock() fails after that and the callbacks return.
    std::weak_ptr<Lifeline> weak = lifeline;
    newDataObserver = NotificationCenter::defaultCenter().addObserver(
        Constants::cloudKitGotNewDataNotification, [weak] {
            if (auto alive = weak.lock())
                alive->index->didGetNewData();
        });
    // Profiles are scanned once at construction. After that the timer calls refresh() after 60
    // seconds.
    findBrowserProfiles();
    timer = Timer::scheduled(std::chrono::seconds(60), true, [weak] {
        if (auto alive = weak.lock())
            alive->index->refresh();
    });
}

// The observer is removed explicitly. The timer is not stopped here; its callback stops reaching
// the index once lifeline is destroyed with the other members.
Bookmarks::~Bookmarks() {
    NotificationCenter::defaultCenter().removeObserver(newDataObserver);
}

void Bookmarks::findBrowserProfiles() {
    profiles.scan(sources);
}

void Bookmarks::didGetNewData() {
    refresh();
}

void Bookmarks::refresh(std::function<void(bool)> completion) {
    indexRefresh.start(std::move(completion));
}

void Bookmarks::importerDidFinish(const std::string& uuid) {
    indexRefresh.importerDidFinish(uuid);
}

// Copies each mark out of the current index, in index order. Each Mark is rebuilt, including its
// device identifier and date when the index has them.
std::vector<Mark> Bookmarks::marks() const {
    const MarkIndex& index = *indexRefresh.current();
    std::vector<Mark> out;
    out.reserve(index.size());
    for (std::uint32_t i = 0; i < index.size(); ++i)
        out.push_back(index.mark(i));
    return out;
}

std::size_t Bookmarks::markCount() const {
    return indexRefresh.current()->size();
}

bool Bookmarks::containsMark(const Mark& mark) const {
    return indexRefresh.current()->contains(mark);
}

// Search

bool Bookmarks::isSourceEnabled(Source source) {
    return SourceTable::standard().isEnabled(source);
}

bool Bookmarks::fuzzyMatch(std::string_view query, std::string_view text) {
    // An empty query matches any text, including an empty one.
    if (query.empty())
        return true;
    // Plain bytes are characters unless a CR LF pair makes one of two.
    if (Text::isAscii(query) && Text::isAscii(text) && query.find("\r\n") == std::string::npos &&
        text.find("\r\n") == std::string::npos) {
        // q indexes the next query byte still to find, and the function returns as soon as the
        // last one is found. Example: for query "bk" and text "bookmark", 'b' matches at 0 and 'k'
        // at 3, so the result is true.
        std::size_t q = 0;
        for (char c : text)
            if (c == query[q] && ++q == query.size())
                return true;
        return false;
    }
    // The general path compares whole characters as Text::characters splits them, using
    // Text::equal instead of byte equality.
    auto wanted = Text::characters(query);
    std::size_t q = 0;
    for (const std::string& c : Text::characters(text))
        if (Text::equal(c, wanted[q]) && ++q == wanted.size())
            return true;
    // The loop returns as soon as every wanted character has been found, so q falls short here
    // unless wanted is empty.
    return q == wanted.size();
}

bool Bookmarks::compareByUse(const Mark& a, const Mark& b) {
    return UseCounts::compareByUse(a, b);
}

std::vector<std::uint32_t> Bookmarks::candidates(const std::optional<std::string>& filter) const {
    std::vector<std::uint32_t> out;
    collectCandidates(filter, out);
    return out;
}

void Bookmarks::collectCandidates(const std::optional<std::string>& filter,
                                  std::vector<std::uint32_t>& out) const {
    const MarkIndex& index = *indexRefresh.current();
    // enabled is indexed by the numeric value of a source, as the loop below casts
    // index.source(i).
    auto enabled = sources.enabledSources();
    out.clear();
    if (filter) {
        auto& defaults = UserDefaults::standard();
        // The fuzzy and search-in-tag settings are read again at every call, so a changed setting
        // affects the next search.
        MarkMatcher matcher(*filter, defaults.boolForKey(Constants::fuzzySearchKey),
                            defaults.integerForKey(Constants::searchInTagKey));
        matcher.collect(index, enabled, out);
    } else {
        // With no filter, every mark of an enabled source is a candidate, in index order.
        out.reserve(index.size());
        for (std::uint32_t i = 0; i < index.size(); ++i)
            if (enabled[static_cast<std::size_t>(index.source(i))])
                out.push_back(i);
    }
}

std::vector<Mark> Bookmarks::filterMarks(const std::string& query) const {
    std::vector<Mark> out;
    // The std::string converts to the optional filter. Each candidate is looked up again in the
    // current index.
    for (std::uint32_t i : candidates(query))
        out.push_back(indexRefresh.current()->mark(i));
    return out;
}

std::vector<Mark> Bookmarks::enabledMarks() const {
    std::vector<Mark> out;
    for (std::uint32_t i : candidates(std::nullopt))
        out.push_back(indexRefresh.current()->mark(i));
    return out;
}

// Not const: the candidates go into foundScratch, which is reused between calls, and counts and
// ranking are handed the index and the refresh epoch.
MarkRows Bookmarks::search(const std::optional<std::string>& filter) {
    const auto& index = indexRefresh.current();
    const auto& countOf = counts.of(*index, indexRefresh.epoch());
    collectCandidates(filter, foundScratch);
    return ranking.rows(index, foundScratch, countOf);
}

std::vector<Mark> Bookmarks::topRanked(std::size_t n,
                                       const std::function<bool(std::string_view url)>& keep) {
    const auto& index = indexRefresh.current();
    const auto& countOf = counts.of(*index, indexRefresh.epoch());
    // Ranks straight from the enabled sources, without collecting candidates first. That leaves
    // Ranking to stop after n kept rows.
    return ranking.top(index, sources.enabledSources(), countOf, counts.counted(), n, keep);
}

std::uint64_t Bookmarks::generation() const {
    return indexRefresh.generation();
}
