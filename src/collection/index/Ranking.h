#pragma once

#include "collection/index/MarkRows.h"
#include "collection/model/Mark.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

class MarkIndex;

// The rows of an index in rank order: one row per "title:URL" fold group,
// led by its first mark in index order and carrying the sources of every
// mark folded into it, ranked as MarkRows ranks (most used first, then by
// title). Main queue only.
class Ranking {
public:
    using Mark = ::Mark;
    // Which sources are listed, by the source's position.
    using Listed = std::array<bool, Mark::SourceSet::capacity>;
    using Keep = std::function<bool(std::string_view url)>;

    // The rows of the marks found (listed marks, in index order), ranked as
    // far as they are read. countOf holds the use count of every mark.
    MarkRows rows(std::shared_ptr<const MarkIndex> index, const std::vector<std::uint32_t>& found,
                  const std::vector<std::int64_t>& countOf);

    // The first n of the rows of every listed mark whose URL keep accepts
    // (every row without keep), in the same order. Only the rows that can be
    // among them are made and ranked: those of the counted marks (counted
    // holds every mark whose count is not 0), and the first uncounted ones in
    // title order, so the cost follows what is shown rather than the index.
    std::vector<Mark> top(std::shared_ptr<const MarkIndex> index, const Listed& listed,
                          const std::vector<std::int64_t>& countOf,
                          const std::vector<std::uint32_t>& counted, std::size_t n,
                          const Keep& keep);

private:
    // Kept between searches for their memory.
    std::vector<std::int32_t> rowOfGroup;
};
