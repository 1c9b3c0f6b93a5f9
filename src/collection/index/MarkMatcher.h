#pragma once

#include "collection/index/MarkIndex.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// One query, prepared once and matched against the marks of an index: the
// query and each field lower-cased; a substring test or, when fuzzy, an
// in-order test of user-perceived characters; canonically equivalent texts
// match each other.
class MarkMatcher {
public:
    // Which of a mark's sources are listed, by the source's position.
    using SourceSwitches = std::array<bool, Mark::SourceSet::capacity>;

    // fields: 0 title or URL, 1 URL only, 2 title only; any other value
    // matches no mark.
    MarkMatcher(std::string_view query, bool fuzzyMatch, std::int64_t fieldChoice);

    // Appends the marks of enabled sources that match, in index order.
    void collect(const MarkIndex& index, const SourceSwitches& enabled,
                 std::vector<std::uint32_t>& out) const;

    // Whether one field of one mark matches.
    bool matches(const MarkIndex& index, std::uint32_t i, MarkIndex::Field field) const;

private:
    bool containsNeedle(const MarkIndex& index, std::uint32_t i, MarkIndex::Field field) const;
    bool fuzzyIn(const MarkIndex& index, std::uint32_t i, MarkIndex::Field field) const;
    void scanAll(const MarkIndex& index, const SourceSwitches& enabled,
                 std::vector<std::uint32_t>& out) const;

    bool fuzzy;
    std::int64_t fields;
    // The lower-cased query, decomposed.
    std::string needle;
    // Its user-perceived characters, each decomposed.
    std::vector<std::string> characters;
    // Every character is a single ASCII byte.
    bool singleBytes = true;
};
