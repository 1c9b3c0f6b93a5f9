#pragma once

#include "collection/model/Mark.h"
#include "platform/files/UserDefaults.h"

#include <cstdint>
#include <vector>

class MarkIndex;

// How often each mark of the published index was opened: the count stored
// for its URL. Every stored count is matched to the marks once per index;
// after that only the counts set since (an open sets one) are matched again.
// Main queue only.
class UseCounts {
public:
    // The count of each mark of index, the one published at epoch.
    const std::vector<std::int64_t>& of(const MarkIndex& index, std::uint64_t epoch);
    // Every mark that has had a count since the counts were last read in
    // full (some may be back at 0), once each: the top of the list is found
    // among these rather than among every mark. As of the last of().
    const std::vector<std::uint32_t>& counted() const { return countedMarks; }

    // Whether a comes before b: the higher use count of its URL, then the
    // lesser title. Reads the counts from the settings at each call.
    static bool compareByUse(const Mark& a, const Mark& b);

private:
    UserDefaults::ChangePosition position;
    std::uint64_t generation = 0;
    std::uint64_t epoch = 0;
    std::uint64_t settings = UINT64_MAX;
    std::vector<std::int64_t> byMark;
    std::vector<std::uint32_t> countedMarks;
    std::vector<bool> isCounted;
};
