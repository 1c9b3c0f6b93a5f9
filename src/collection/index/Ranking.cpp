#include "collection/index/Ranking.h"

#include "collection/index/MarkIndex.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace {

// The listed marks of i's fold group, i among them. Members share their
// title, and equal titles lie side by side in title order: the run of i's
// title holds them all.
std::vector<std::uint32_t> listedMembers(const MarkIndex& marks, std::uint32_t i,
                                         const Ranking::Listed& listed) {
    const std::uint32_t group = marks.group(i);
    if (marks.groupSize(group) == 1)
        return {i};
    const auto& order = marks.byTitle();
    const std::string_view title = marks.title(i);
    std::vector<std::uint32_t> out;
    auto take = [&](std::uint32_t j) {
        if (marks.group(j) == group && listed[static_cast<std::size_t>(marks.source(j))])
            out.push_back(j);
    };
    const std::size_t at = marks.titleRank(i);
    for (std::size_t r = at; r-- > 0 && Text::equal(marks.title(order[r]), title);)
        take(order[r]);
    for (std::size_t r = at;
         r < order.size() && (r == at || Text::equal(marks.title(order[r]), title)); ++r)
        take(order[r]);
    return out;
}

} // namespace

MarkRows Ranking::rows(std::shared_ptr<const MarkIndex> index,
                       const std::vector<std::uint32_t>& found,
                       const std::vector<std::int64_t>& countOf) {
    const MarkIndex& marks = *index;
    // Fold: one row per "title:URL", kept by the first mark met, gathering
    // the sources of all. Marks alone in their fold group need no table.
    // Ranking waits until rows are read (MarkRows). The buffers of earlier
    // searches are used again: a first letter of a large index finds most
    // marks, and fresh memory of that size costs more than the search itself.
    std::vector<MarkRows::Row> out = MarkRows::takeSpareRows();
    out.reserve(found.size());
    // Few marks (the top of the list) look their groups up in a small table
    // rather than fill one entry per group of the index.
    const bool few = found.size() * 16 < marks.groupCount();
    std::unordered_map<std::uint32_t, std::int32_t> rowOfFewGroups;
    rowOfGroup.clear();
    auto rowOf = [&](std::uint32_t group) -> std::int32_t& {
        if (few)
            return rowOfFewGroups.try_emplace(group, -1).first->second;
        if (rowOfGroup.empty())
            rowOfGroup.assign(marks.groupCount(), -1);
        return rowOfGroup[group];
    };
    for (std::uint32_t i : found) {
        const Mark::Source source = marks.source(i);
        const std::uint32_t group = marks.group(i);
        if (marks.groupSize(group) > 1) {
            std::int32_t& row = rowOf(group);
            if (row >= 0) {
                out[static_cast<std::size_t>(row)].sources.insert(source);
                continue;
            }
            row = static_cast<std::int32_t>(out.size());
        }
        MarkRows::Row row{i, marks.titleRank(i), countOf[i], marks.combinedSources(i)};
        row.sources.insert(source);
        out.push_back(row);
    }
    return MarkRows(std::move(index), std::move(out));
}

std::vector<Mark> Ranking::top(std::shared_ptr<const MarkIndex> index, const Listed& listed,
                               const std::vector<std::int64_t>& countOf,
                               const std::vector<std::uint32_t>& counted, std::size_t n,
                               const Keep& keep) {
    std::vector<Mark> out;
    if (n == 0)
        return out;
    const MarkIndex& marks = *index;
    auto isListed = [&](std::uint32_t i) {
        return listed[static_cast<std::size_t>(marks.source(i))];
    };
    auto kept = [&](std::uint32_t i) { return !keep || keep(marks.url(i)); };

    // The rows that can be among the first n, each folded from all its
    // listed members, so it is the row the whole list has. Rows whose URL
    // keep refuses are left out before ranking: the ranked rows are then
    // read only as far as the first n.
    std::vector<std::uint32_t> candidates;
    // The groups of more than one mark taken (a mark alone in its group is
    // met once: counted marks are met in one pool, uncounted ones in title
    // order).
    std::unordered_set<std::uint32_t> taken;
    // Takes the group of mark i when listed; true when it adds a kept row whose
    // leader's count is count.
    auto takeGroupOf = [&](std::uint32_t i, std::int64_t count) {
        if (!isListed(i))
            return false;
        const std::uint32_t group = marks.group(i);
        if (marks.groupSize(group) == 1) {
            if (!kept(i))
                return false;
            candidates.push_back(i);
            return countOf[i] == count;
        }
        if (!taken.insert(group).second)
            return false;
        const std::vector<std::uint32_t> members = listedMembers(marks, i, listed);
        const std::uint32_t leader = *std::min_element(members.begin(), members.end());
        if (!kept(leader))
            return false;
        candidates.insert(candidates.end(), members.begin(), members.end());
        return countOf[leader] == count;
    };
    // Counted rows, a level of equal counts at a time, highest first, each
    // level in title order, until n rows are in. A row's leader comes before
    // its other members in title order, so a row met later in the level
    // comes after those already in.
    struct Counted {
        std::int64_t count;
        std::uint32_t mark;
    };
    auto takeLevels = [&](std::vector<Counted>& pool) {
        auto lower = [](const Counted& a, const Counted& b) { return a.count < b.count; };
        std::make_heap(pool.begin(), pool.end(), lower);
        auto end = pool.end();
        std::size_t rows = 0;
        std::vector<std::uint32_t> level;
        while (rows < n && end != pool.begin()) {
            const std::int64_t count = pool.front().count;
            level.clear();
            while (end != pool.begin() && pool.front().count == count) {
                level.push_back(pool.front().mark);
                std::pop_heap(pool.begin(), end--, lower);
            }
            std::sort(level.begin(), level.end(), [&](std::uint32_t a, std::uint32_t b) {
                return marks.titleRank(a) < marks.titleRank(b);
            });
            for (auto i = level.begin(); i != level.end() && rows < n; ++i)
                rows += takeGroupOf(*i, count);
        }
        return rows;
    };
    std::vector<Counted> positive, negative;
    positive.reserve(counted.size());
    for (std::uint32_t i : counted) {
        if (countOf[i] > 0)
            positive.push_back({countOf[i], i});
        else if (countOf[i] < 0)
            negative.push_back({countOf[i], i});
    }
    // Rows of higher counts come first: once n are in, the rest cannot be
    // among the first n.
    const std::size_t above = takeLevels(positive);
    // Uncounted rows in title order: a group's members share their title and
    // equal titles go by index order, so its leader is the first one met.
    std::unordered_set<std::uint32_t> met;
    std::size_t uncounted = 0;
    for (std::uint32_t i : marks.byTitle()) {
        if (above + uncounted >= n)
            break;
        if (!isListed(i))
            continue;
        if (marks.groupSize(marks.group(i)) > 1 && !met.insert(marks.group(i)).second)
            continue;
        if (countOf[i] != 0 || !kept(i))
            continue;
        takeGroupOf(i, 0);
        ++uncounted;
    }
    if (above + uncounted < n)
        takeLevels(negative);

    std::sort(candidates.begin(), candidates.end());
    const MarkRows ranked = rows(std::move(index), candidates, countOf);
    for (std::size_t r = 0; r < ranked.size() && out.size() < n; ++r)
        out.push_back(ranked[r]);
    return out;
}
