/*
 * Keeps a per-mark vector of use counts for the published index, matching stored counts to marks
 * by URL. of() returns the cached vector when neither the settings' change count nor the index's
 * generation and epoch moved. For the same index, it rereads only the keys the journal reports as
 * changed since the saved position. Otherwise it rebuilds every vector from all stored counts.
 * compareByUse() bypasses the cache and reads both counts from the settings.
 */
#include "collection/index/UseCounts.h"

#include "collection/index/MarkIndex.h"
#include "collection/model/Constants.h"
#include "platform/text/Text.h"

#include <algorithm>

const std::vector<std::int64_t>& UseCounts::of(const MarkIndex& index, std::uint64_t indexEpoch) {
    // No setting changed at all: nothing to read (the start page ranks twice
    // per build).
    const std::uint64_t changeCount = UserDefaults::changeCount();
    // Both the generation and the published epoch must match for the cached per-mark vectors to
    // line up with this index.
    const bool sameMarks = index.generation() == generation && indexEpoch == epoch;
    // settings starts at UINT64_MAX, so the first call goes on to read.
    if (changeCount == settings && sameMarks)
        return byMark;
    settings = changeCount;
    const std::string& prefix = Constants::useCountPrefix;
    auto& defaults = UserDefaults::standard();
    // Where the journal stands is taken before anything is read, so that a
    // count set meanwhile is read again next time rather than missed.
    auto changed = defaults.keysChangedSince(position, prefix);
    // A mark enters countedMarks once, on its first nonzero count. A mark whose count later drops
    // to 0 stays listed until the next full read.
    auto setCount = [&](std::uint32_t i, std::int64_t count) {
        byMark[i] = count;
        if (count != 0 && !isCounted[i]) {
            isCounted[i] = true;
            countedMarks.push_back(i);
        }
    };
    // When the journal gives no list, or the index changed, everything is read again below.
    if (sameMarks && changed) {
        std::sort(changed->begin(), changed->end());
        // A key set several times since the last read is reread once.
        changed->erase(std::unique(changed->begin(), changed->end()), changed->end());
        for (const std::string& key : *changed) {
            const std::int64_t count = defaults.integerForKey(key);
            for (std::uint32_t i : index.marksWithUrl(std::string_view(key).substr(prefix.size())))
                setCount(i, count);
        }
    } else {
        // Sized to the index, so mark numbers from marksWithUrl() index straight into these
        // vectors.
        byMark.assign(index.size(), 0);
        isCounted.assign(index.size(), false);
        countedMarks.clear();
        // Zero counts are skipped, because the vectors were just reset to 0 and false.
        for (const auto& [url, count] : defaults.integersWithPrefix(prefix))
            if (count != 0)
                for (std::uint32_t i : index.marksWithUrl(url))
                    setCount(i, count);
    }
    generation = index.generation();
    epoch = indexEpoch;
    return byMark;
}

bool UseCounts::compareByUse(const Mark& a, const Mark& b) {
    auto& defaults = UserDefaults::standard();
    auto countA = defaults.integerForKey(Constants::useCountKey(a.url));
    auto countB = defaults.integerForKey(Constants::useCountKey(b.url));
    if (countA != countB)
        return countA > countB;
    // Reached only on equal counts, so marks with the same use are ordered by title.
    return Text::less(a.title, b.title);
}
