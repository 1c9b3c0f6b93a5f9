/*
 * Finds a needle in a text by comparing its first and last bytes at many positions at once and
 * checking the middle bytes only where both match. find answers empty and one-byte needles itself,
 * then uses a 32-wide AVX2 loop when the processor has it, else a 16-wide SSE2 loop; any tail the
 * vector loop cannot reach goes to memmem through rest.
 */
#include "platform/text/ByteSearch.h"

#include <cstring>

#ifdef __x86_64__
#include <immintrin.h>
#endif

namespace {

// Whether the n - 1 bytes after a hit's first byte are the needle's: the
// first and last bytes are known to match, so short needles need no call.
inline bool restMatches(const char* at, std::string_view needle) {
    const std::size_t n = needle.size();
    // With one or two bytes, the first and last bytes are the whole needle.
    if (n <= 2)
        return true;
    if (n <= 8) {
        for (std::size_t k = 1; k + 1 < n; ++k)
            if (at[k] != needle[k])
                return false;
        return true;
    }
    // Skips the first and last bytes, so n - 2 bytes are compared.
    return std::memcmp(at + 1, needle.data() + 1, n - 2) == 0;
}

std::size_t rest(std::string_view text, std::string_view needle, std::size_t i) {
    // Scans from i to the end; callers keep i within the text.
    const void* p = memmem(text.data() + i, text.size() - i, needle.data(), needle.size());
    return p ? static_cast<std::size_t>(static_cast<const char*>(p) - text.data())
             : std::string_view::npos;
}

#ifdef __x86_64__
// As find, 32 places at a time, on processors that have AVX2.
__attribute__((target("avx2"))) std::size_t findWide(std::string_view text, std::string_view needle,
                                                     std::size_t from) {
    const std::size_t n = needle.size();
    const char* data = text.data();
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i last = _mm256_set1_epi8(needle[n - 1]);
    std::size_t i = from;
    // The load at i + n - 1 reads 32 bytes, so the loop stops before it would pass the text's end.
    // With 40 bytes and n = 4, i = 0 runs (35 ≤ 40), i = 32 stops (67 > 40), and rest scans from
    // 32.
    for (; i + n - 1 + 32 <= text.size(); i += 32) {
        __m256i atFirst = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i));
        __m256i atLast = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + i + n - 1));
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi8(first, atFirst), _mm256_cmpeq_epi8(last, atLast))));
        while (mask) {
            // Lower bits are earlier places, so the first verified hit is the leftmost one.
            unsigned bit = static_cast<unsigned>(__builtin_ctz(mask));
            if (restMatches(data + i + bit, needle))
                return i + bit;
            // Clears the lowest set bit, moving on to the next candidate.
            mask &= mask - 1;
        }
    }
    return rest(text, needle, i);
}

const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif

} // namespace

std::size_t ByteSearch::find(std::string_view text, std::string_view needle, std::size_t from) {
    const std::size_t n = needle.size();
    // Rejecting these cases here keeps text.size() - from and the vector loop bounds from
    // underflowing.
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
        return findWide(text, needle, from);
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
    return rest(text, needle, i);
}
