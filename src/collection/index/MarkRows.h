#pragma once

#include "collection/model/Mark.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <unordered_map>
#include <vector>

class MarkIndex;

// The rows of a search, in rank order, or a plain list of marks. A search's
// rows refer to the marks of the index they were found in (which stays alive
// as long as the rows do) and are ranked as far as they are read: the rows on
// screen cost a partial sort, the rest is ranked only when scrolled to. A row
// read is made into a mark once and kept, so references to it stay valid.
// Rows picked from a shared list of marks are likewise copied only when read.
class MarkRows {
public:
    using Mark = ::Mark;

    // One row of a search: a mark of the index with the sources folded into
    // it, and what ranks it (the use count of its URL, its place in title order).
    struct Row {
        std::uint32_t mark = 0;
        std::uint32_t rank = 0;
        std::int64_t count = 0;
        Mark::SourceSet sources;
    };

    MarkRows() = default;
    // A list of marks of its own, in the given order.
    MarkRows(std::vector<Mark> marks);
    MarkRows(std::initializer_list<Mark> marks) : MarkRows(std::vector<Mark>(marks)) {}
    // The rows of a search over index, ranked when read.
    MarkRows(std::shared_ptr<const MarkIndex> source, std::vector<Row> found);
    // The marks of list at these positions, in this order; the list is
    // shared, not copied (it must not change while the rows live).
    MarkRows(std::shared_ptr<const std::vector<Mark>> marks, std::vector<std::uint32_t> positions);

    MarkRows(const MarkRows& other);
    MarkRows& operator=(const MarkRows& other);
    MarkRows(MarkRows&&) noexcept = default;
    // Swaps, so the list replaced is dropped by the other's destructor (which
    // keeps its memory for the next search).
    MarkRows& operator=(MarkRows&& other) noexcept;
    ~MarkRows();

    std::size_t size() const { return index ? rows.size() : list ? picked.size() : own.size(); }
    bool empty() const { return size() == 0; }
    void clear() { *this = MarkRows(); }

    const Mark& operator[](std::size_t i) const;
    Mark& operator[](std::size_t i);

    // Every row as a mark, in rank order.
    std::vector<Mark> toVector() const;
    operator std::vector<Mark>() const { return toVector(); }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Mark;
        using difference_type = std::ptrdiff_t;
        using pointer = const Mark*;
        using reference = const Mark&;
        const_iterator() = default;
        const_iterator(const MarkRows* of, std::size_t position) : rows(of), at(position) {}
        reference operator*() const { return (*rows)[at]; }
        pointer operator->() const { return &(*rows)[at]; }
        const_iterator& operator++() {
            ++at;
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++at;
            return before;
        }
        bool operator==(const const_iterator& other) const { return at == other.at; }

    private:
        const MarkRows* rows = nullptr;
        std::size_t at = 0;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size()); }

    // An empty row list with the memory of a list of rows dropped earlier,
    // when there is one. Rows are made and dropped on the main thread only.
    static std::vector<Row> takeSpareRows();

    // Whether row a comes before row b: a higher use count first (counted
    // rows before uncounted ones, negative counts last), then title order.
    static bool ranksBefore(const Row& a, const Row& b);

private:
    // Ranks the rows up to and including row i.
    void rankThrough(std::size_t i) const;

    std::shared_ptr<const MarkIndex> index;
    mutable std::vector<Row> rows;
    mutable std::size_t ranked = 0;
    std::vector<Mark> own;
    std::shared_ptr<const std::vector<Mark>> list;
    std::vector<std::uint32_t> picked;
    // The marks made of rows that were read, by row.
    mutable std::unordered_map<std::size_t, std::unique_ptr<Mark>> made;
};
