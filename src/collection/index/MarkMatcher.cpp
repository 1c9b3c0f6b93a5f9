#include "collection/index/MarkMatcher.h"

#include "platform/text/Text.h"

#include <algorithm>
#include <cstring>

#ifdef __x86_64__
#include <immintrin.h>
#endif

using Field = MarkIndex::Field;

namespace {

// Whether the n - 1 bytes after a hit's first byte are the needle's: the
// first and last bytes are known to match, so short needles need no call.
inline bool restMatches(const char* at, std::string_view needle) {
    const std::size_t n = needle.size();
    if (n <= 2)
        return true;
    if (n <= 8) {
        for (std::size_t k = 1; k + 1 < n; ++k)
            if (at[k] != needle[k])
                return false;
        return true;
    }
    return std::memcmp(at + 1, needle.data() + 1, n - 2) == 0;
}

#ifdef __x86_64__
// As findBytes, 32 places at a time, on processors that have AVX2.
__attribute__((target("avx2"))) std::size_t
findBytesWide(std::string_view text, std::string_view needle, std::size_t from) {
    const std::size_t n = needle.size();
    const char* data = text.data();
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i last = _mm256_set1_epi8(needle[n - 1]);
    std::size_t i = from;
    for (; i + n - 1 + 32 <= text.size(); i += 32) {
        __m256i atFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        __m256i atLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + n - 1));
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(first, atFirst), _mm256_cmpeq_epi8(last, atLast))));
        while (mask) {
            unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (restMatches(data + i + bit, needle))
                return i + bit;
            mask &= mask - 1;
        }
    }
    const void* p = memmem(data + i, text.size() - i, needle.data(), n);
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - data)
             : std::string_view::npos;
}

const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif

// The first place of needle in text at or after from, or npos. Looks for the
// needle's first and last bytes many places at a time and compares the rest
// only where both are right: no set-up per call, unlike memmem, which
// matters when the scan restarts after every hit.
std::size_t findBytes(std::string_view text, std::string_view needle, std::size_t from = 0) {
    const std::size_t n = needle.size();
    if (n == 0 || from > text.size() || text.size() - from < n)
        return std::string_view::npos;
    const char* data = text.data();
    if (n == 1) {
        const void* p = std::memchr(data + from, needle[0], text.size() - from);
        return p ? static_cast<std::size_t>(static_cast<const char*>(p) - data)
                 : std::string_view::npos;
    }
#ifdef __x86_64__
    if (hasAvx2)
        return findBytesWide(text, needle, from);
#endif
    std::size_t i = from;
#ifdef __SSE2__
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i last = _mm_set1_epi8(needle[n - 1]);
    for (; i + n - 1 + 16 <= text.size(); i += 16) {
        __m128i atFirst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        __m128i atLast = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i + n - 1));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(
            _mm_and_si128(_mm_cmpeq_epi8(first, atFirst), _mm_cmpeq_epi8(last, atLast))));
        while (mask) {
            unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (restMatches(data + i + bit, needle))
                return i + bit;
            mask &= mask - 1;
        }
    }
#endif
    const void* p = memmem(data + i, text.size() - i, needle.data(), n);
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - data)
             : std::string_view::npos;
}

} // namespace

MarkMatcher::MarkMatcher(std::string_view query, bool fuzzy, std::int64_t fields)
    : fuzzy(fuzzy), fields(fields) {
    std::string lowered = Text::lower(query);
    needle = Text::nfd(lowered);
    if (fuzzy) {
        for (const std::string& c : Text::characters(lowered)) {
            characters.push_back(Text::nfd(c));
            if (characters.back().size() != 1 || !Text::isAscii(characters.back()))
                singleBytes = false;
        }
    }
}

bool MarkMatcher::matches(const MarkIndex& index, std::uint32_t i, Field field) const {
    return fuzzy ? fuzzyIn(index, i, field) : containsNeedle(index, i, field);
}

bool MarkMatcher::containsNeedle(const MarkIndex& index, std::uint32_t i, Field field) const {
    std::string_view text = index.lowered(i, field);
    if (needle.empty())
        return false;
    if (index.isSimple(i, field))
        return findBytes(text, needle) != std::string_view::npos;
    // A match has to cover whole characters of the field.
    return Text::containsDecomposed(text, needle, index.characterStarts(i, field));
}

bool MarkMatcher::fuzzyIn(const MarkIndex& index, std::uint32_t i, Field field) const {
    if (characters.empty())
        return true;
    std::string_view text = index.lowered(i, field);
    if (index.isSimple(i, field)) {
        // Every byte is a character: a greedy walk of byte searches.
        if (!singleBytes)
            return false;
        const char* at = text.data();
        const char* end = text.data() + text.size();
        for (const std::string& c : characters) {
            at =
                static_cast<const char*>(std::memchr(at, c[0], static_cast<std::size_t>(end - at)));
            if (!at)
                return false;
            ++at;
        }
        return true;
    }
    // Cheap refusal first: the wanted bytes have to be a byte subsequence.
    {
        std::size_t at = 0;
        for (const std::string& wanted : characters)
            for (char c : wanted) {
                at = text.find(c, at);
                if (at == std::string_view::npos)
                    return false;
                ++at;
            }
    }
    // Then the greedy walk over whole characters: each wanted character is
    // the next one of the text whose decomposed bytes are the same.
    auto starts = index.characterStarts(i, field);
    std::size_t from = 0; // a character start
    for (const std::string& wanted : characters) {
        bool found = false;
        while (!found) {
            std::size_t hit = text.find(wanted, from);
            if (hit == std::string_view::npos)
                return false;
            auto it = std::lower_bound(starts.begin(), starts.end(), hit);
            if (it != starts.end() && *it == hit && it + 1 != starts.end() &&
                *(it + 1) == hit + wanted.size()) {
                from = hit + wanted.size();
                found = true;
            } else {
                // Resume at the next character start after the hit.
                auto next = std::upper_bound(starts.begin(), starts.end(), hit);
                if (next == starts.end())
                    return false;
                from = *next;
            }
        }
    }
    return true;
}

void MarkMatcher::collect(const MarkIndex& index, const SourceSwitches& enabled,
                          std::vector<std::uint32_t>& out) const {
    if (fields < 0 || fields > 2)
        return;
    if (!fuzzy && !needle.empty() && needle.find('\0') == std::string::npos) {
        scanAll(index, enabled, out);
        return;
    }
    for (std::uint32_t i = 0; i < index.size(); ++i) {
        if (!enabled[static_cast<std::size_t>(index.source(i))])
            continue;
        bool keep = fields == 1 ? matches(index, i, Field::Url)
                    : fields == 2
                        ? matches(index, i, Field::Title)
                        : matches(index, i, Field::Title) || matches(index, i, Field::Url);
        if (keep)
            out.push_back(i);
    }
}

void MarkMatcher::scanAll(const MarkIndex& index, const SourceSwitches& enabled,
                          std::vector<std::uint32_t>& out) const {
    // One byte search over every field at once. Fields are kept apart by NUL
    // bytes, which the needle does not hold, so a hit lies inside one field;
    // a byte hit in a field whose bytes are not all characters of their own
    // is then checked by the character rules.
    std::string_view all = index.allLowered();
    std::size_t from = 0;
    std::uint32_t i = 0;
    while (true) {
        std::size_t at = findBytes(all, needle, from);
        if (at == std::string_view::npos)
            return;
        i = index.markAt(at, i);
        from = index.end(i);
        if (!enabled[static_cast<std::size_t>(index.source(i))])
            continue;
        bool inTitle = at < index.urlStart(i);
        // A hit in a field that is not simple counts at once when both its
        // ends are character starts; else the field is searched by the rule.
        auto hitCovers = [&](Field field) {
            if (index.isSimple(i, field))
                return true;
            const std::size_t fieldStart =
                field == Field::Title ? index.titleStart(i) : index.urlStart(i);
            auto starts = index.characterStarts(i, field);
            const auto begin = static_cast<std::uint32_t>(at - fieldStart);
            const auto end = static_cast<std::uint32_t>(begin + needle.size());
            auto it = std::lower_bound(starts.begin(), starts.end(), begin);
            return (it != starts.end() && *it == begin &&
                    std::binary_search(it, starts.end(), end)) ||
                   containsNeedle(index, i, field);
        };
        bool keep;
        if (inTitle && fields != 1)
            keep = hitCovers(Field::Title) || (fields == 0 && containsNeedle(index, i, Field::Url));
        else if (inTitle)
            keep = containsNeedle(index, i, Field::Url);
        else
            keep = fields != 2 && hitCovers(Field::Url);
        if (keep)
            out.push_back(i);
    }
}
