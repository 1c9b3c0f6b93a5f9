/*
 * Gives marks their equality and hashing. The hash mixes a per-process random seed with hashes of
 * the title, the URL and the source number. Two entry points exist because a title may be given
 * raw or already in composed form; each feeds the matching text hash into the same mixing.
 * SourceSet::members() walks every bit position up to its capacity.
 */
#include "collection/model/Mark.h"

#include "platform/text/Text.h"

#include <random>

namespace {

// Seeded once per process, so set order means nothing from run to run.
std::size_t processSeed() {
    static const std::size_t seed = std::random_device{}();
    return seed;
}

// Each step folds v into h together with shifted copies of h, so the order of the fields changes
// the result.
std::size_t combine(std::size_t h, std::size_t v) {
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

} // namespace

std::vector<Mark::Source> Mark::SourceSet::members() const {
    std::vector<Source> out;
    // Each position up to 16 is tried as a source; set bits come out in declaration order.
    for (int i = 0; i < capacity; ++i)
        if (contains(static_cast<Source>(i)))
            out.push_back(static_cast<Source>(i));
    return out;
}

bool Mark::operator==(const Mark& other) const {
    // date, deviceUUID and combinedSources are ignored, matching the fields that go into the hash.
    return source == other.source && Text::equal(title, other.title) && Text::equal(url, other.url);
}

namespace {

std::size_t combined(std::size_t titleHash, std::string_view url, Mark::Source source) {
    std::size_t h = processSeed();
    h = combine(h, titleHash);
    h = combine(h, Text::hash(url));
    return combine(h, static_cast<std::size_t>(source));
}

} // namespace

std::size_t Mark::Hash::of(std::string_view title, std::string_view url, Source source) {
    return combined(Text::hash(title), url, source);
}

std::size_t Mark::Hash::ofComposedTitle(std::string_view title, std::string_view url,
                                        Source source) {
    return combined(Text::hashComposed(title), url, source);
}
