#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The system's rules for text, on UTF-8 strings:
// - equality is Unicode canonical equivalence;
// - ordering compares Unicode scalar values after canonical composition (NFC),
//   case-sensitively;
// - lower-casing is the full Unicode mapping, independent of any locale;
// - characters are user-perceived characters (extended grapheme clusters);
// - the substring test finds an empty needle nowhere.
// Invalid UTF-8 is read with each bad byte as U+FFFD.
class Text {
public:
    static bool equal(std::string_view a, std::string_view b);
    // a < b in NFC scalar order; a prefix comes before any longer text.
    static bool less(std::string_view a, std::string_view b);
    static std::string nfc(std::string_view s);
    static std::string nfd(std::string_view s);
    static bool isNfc(std::string_view s);
    static std::string lower(std::string_view s);
    // The user-perceived characters of s, in order.
    static std::vector<std::string> characters(std::string_view s);
    // Byte offsets where the user-perceived characters of s begin, plus s.size().
    static std::vector<std::size_t> characterBoundaries(std::string_view s);
    // Whether needle occurs in haystack, canonically equivalent sequences
    // matching each other, and only where whole characters match: a match
    // begins and ends at character boundaries of the haystack, so it never
    // takes part of a character (a jamo of a Hangul syllable, half a flag).
    static bool contains(std::string_view haystack, std::string_view needle);
    // The same test on texts already decomposed (nfd), for callers that keep
    // the decomposed forms to search them often.
    static bool containsDecomposed(std::string_view nfdHaystack, std::string_view nfdNeedle);
    // The same again, with the haystack's characterBoundaries() already known.
    static bool containsDecomposed(std::string_view nfdHaystack, std::string_view nfdNeedle,
                                   std::span<const std::uint32_t> boundaries);
    // Removes leading and trailing characters of the whitespace-and-newline set:
    // general category Z, U+0009 to U+000D and U+0085.
    static std::string trimmed(std::string_view s);
    static bool isWhitespaceOrNewline(char32_t c);
    static bool isValidUtf8(std::string_view s);
    // Appends the UTF-8 form of c; a surrogate or a value beyond U+10FFFF
    // becomes U+FFFD.
    static void appendUtf8(std::string& out, char32_t c);
    static bool isAscii(std::string_view s);
    // A hash that agrees with equal(): canonically equivalent texts hash alike.
    static std::size_t hash(std::string_view s);
    // The same for a text known to be in its composed form (nfc()).
    static std::size_t hashComposed(std::string_view composed);
};
