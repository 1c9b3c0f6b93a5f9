/*
 * Implements a row list with three backings: marks it owns outright, search rows over a shared
 * index that are ranked lazily, or positions into a shared mark list. Reads go through operator[],
 * which picks the backing by which pointer is set; for the two shared backings it builds a Mark
 * once and caches it in made. Index rows are ranked as a growing sorted prefix whose length is
 * kept in ranked. On destruction a large row buffer is handed to a static spare, and takeSpareRows
 * hands it back.
 */
#include "collection/index/MarkRows.h"

#include "collection/index/MarkIndex.h"

#include <algorithm>

MarkRows::MarkRows(std::vector<Mark> marks) : own(std::move(marks)) {}

MarkRows::MarkRows(std::shared_ptr<const MarkIndex> source, std::vector<Row> found)
    : index(std::move(source)), rows(std::move(found)) {}

MarkRows::MarkRows(std::shared_ptr<const std::vector<Mark>> marks,
                   std::vector<std::uint32_t> positions)
    : list(std::move(marks)), picked(std::move(positions)) {}

MarkRows::MarkRows(const MarkRows& other)
    : index(other.index), rows(other.rows), ranked(other.ranked), own(other.own), list(other.list),
      picked(other.picked) {
    // The cache holds unique_ptr, so each cached mark is copied deeply into a new heap object of
    // this list's own.
    for (const auto& [row, mark] : other.made)
        made.emplace(row, std::make_unique<Mark>(*mark));
}

MarkRows& MarkRows::operator=(const MarkRows& other) {
    if (this != &other) {
        // Copy-and-swap: the move assignment swaps, so the old contents end up in copy and are
        // destroyed when it leaves scope, which may keep their row memory as the spare.
        MarkRows copy(other);
        *this = std::move(copy);
    }
    return *this;
}

MarkRows& MarkRows::operator=(MarkRows&& other) noexcept {
    index.swap(other.index);
    rows.swap(other.rows);
    std::swap(ranked, other.ranked);
    own.swap(other.own);
    list.swap(other.list);
    picked.swap(other.picked);
    made.swap(other.made);
    return *this;
}

namespace {

// The memory of a large row list dropped last, for the next search.
std::vector<MarkRows::Row>& spareRows() {
    static std::vector<MarkRows::Row> spare;
    return spare;
}

} // namespace

MarkRows::~MarkRows() {
    // Only the larger buffer is kept. With a spare capacity of 1000 and rows capacity 5000, they
    // swap, and the 1000 buffer is freed with rows; clear empties the elements but keeps the
    // capacity.
    if (rows.capacity() > spareRows().capacity()) {
        rows.clear();
        spareRows().swap(rows);
    }
}

std::vector<MarkRows::Row> MarkRows::takeSpareRows() {
    std::vector<Row> rows;
    rows.swap(spareRows());
    return rows;
}

bool MarkRows::ranksBefore(const Row& a, const Row& b) {
    // Counted rows first, then the uncounted, then those of negative counts.
    auto band = [](std::int64_t count) { return count > 0 ? 0 : count == 0 ? 1 : 2; };
    const int bandA = band(a.count), bandB = band(b.count);
    if (bandA != bandB)
        return bandA < bandB;
    if (a.count != b.count)
        return a.count > b.count;
    return a.rank < b.rank;
}

void MarkRows::rankThrough(std::size_t i) const {
    // Rows before ranked are already in final order, and once every row is ranked there is nothing
    // left to do.
    if (i < ranked || ranked >= rows.size())
        return;
    // Rank the rows asked for and as many again, so that scrolling on costs
    // a few partial sorts in all.
    const std::size_t wanted = std::max({i + 1, 2 * ranked, std::size_t{64}});
    const auto first = rows.begin() + static_cast<std::ptrdiff_t>(ranked);
    if (wanted * 4 >= rows.size() * 3) {
        std::sort(first, rows.end(), ranksBefore);
        ranked = rows.size();
    } else {
        std::partial_sort(first, rows.begin() + static_cast<std::ptrdiff_t>(wanted), rows.end(),
                          ranksBefore);
        ranked = wanted;
    }
}

const MarkRows::Mark& MarkRows::operator[](std::size_t i) const {
    if (!index && !list)
        return own[i];
    auto found = made.find(i);
    // A list row copies the picked mark; an index row is ranked first, so that row i holds its
    // final mark before it is made.
    if (found == made.end() && list) {
        found = made.emplace(i, std::make_unique<Mark>((*list)[picked[i]])).first;
    } else if (found == made.end()) {
        rankThrough(i);
        auto mark = std::make_unique<Mark>(index->mark(rows[i].mark));
        mark->combinedSources = rows[i].sources;
        found = made.emplace(i, std::move(mark)).first;
    }
    return *found->second;
}

MarkRows::Mark& MarkRows::operator[](std::size_t i) {
    // It returns the same cached mark, so edits made through it persist for later reads and for
    // toVector.
    return const_cast<Mark&>(static_cast<const MarkRows&>(*this)[i]);
}

std::vector<MarkRows::Mark> MarkRows::toVector() const {
    if (!index && !list)
        return own;
    std::vector<Mark> out;
    if (list) {
        out.reserve(picked.size());
        for (std::size_t i = 0; i < picked.size(); ++i) {
            auto found = made.find(i);
            // A cached mark is preferred, so edits made through operator[] appear in the result.
            out.push_back(found != made.end() ? *found->second : (*list)[picked[i]]);
        }
        return out;
    }
    out.reserve(rows.size());
    // Every row is ranked before copying, so the vector comes out in rank order.
    if (!rows.empty())
        rankThrough(rows.size() - 1);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (auto found = made.find(i); found != made.end()) {
            out.push_back(*found->second);
        } else {
            out.push_back(index->mark(rows[i].mark));
            out.back().combinedSources = rows[i].sources;
        }
    }
    return out;
}
