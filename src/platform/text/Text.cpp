#include "platform/text/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

namespace {

const icu::Normalizer2& nfcNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
    return *n;
}

const icu::Normalizer2& nfdNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
    return *n;
}

icu::UnicodeString unicode(std::string_view s) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<int32_t>(s.size())));
}

std::string utf8(const icu::UnicodeString& u) {
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string normalize(const icu::Normalizer2& n, std::string_view s) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString out = n.normalize(unicode(s), status);
    return U_SUCCESS(status) ? utf8(out) : std::string(s);
}

// The first place at or after from where needle occurs in haystack with
// both its ends on character boundaries (sorted byte offsets).
template <class Boundaries>
bool containsAtBoundaries(std::string_view h, std::string_view n, const Boundaries& bounds) {
    if (n.empty())
        return false;
    auto isBoundary = [&](std::size_t at) {
        return std::binary_search(bounds.begin(), bounds.end(), at);
    };
    std::size_t from = 0;
    while (from + n.size() <= h.size()) {
        const void* hit = memmem(h.data() + from, h.size() - from, n.data(), n.size());
        if (!hit)
            return false;
        auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - h.data());
        if (isBoundary(at) && isBoundary(at + n.size()))
            return true;
        from = at + 1;
    }
    return false;
}

// The boundaries of a text in which nothing but extending marks joins a
// code point to the one before it: every code point whose grapheme cluster
// break property is Other starts a character, and those that are Extend
// (combining marks, but no virama, which may join consonants) continue
// one. False, with bounds empty, for a text that holds anything else (or
// bytes that are no UTF-8): the break iterator decides then. Most
// non-ASCII titles are such texts, and this costs a small part of
// iterating them.
bool simpleCharacterBoundaries(std::string_view s, std::vector<std::size_t>& bounds) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    bounds.reserve(s.size() + 1);
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        const int32_t kind = c < 0 ? -1 : u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK);
        const bool extending = kind == U_GCB_EXTEND && u_getCombiningClass(c) != 9;
        if (kind != U_GCB_OTHER && !extending) {
            bounds.clear();
            return false;
        }
        if (kind == U_GCB_OTHER || start == 0)
            bounds.push_back(static_cast<std::size_t>(start));
    }
    bounds.push_back(s.size());
    return true;
}

} // namespace

bool Text::isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool Text::isValidUtf8(std::string_view s) {
    int32_t i = 0;
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    if (s.size() > static_cast<std::size_t>(INT32_MAX))
        return false;
    while (i < length) {
        if (bytes[i] < 0x80) {
            // Most of a page or an export is ASCII: runs of it are passed
            // over a word at a time.
            ++i;
            std::uint64_t word = 0;
            while (length - i >= 8 &&
                   (std::memcpy(&word, bytes + i, 8), (word & 0x8080808080808080u) == 0))
                i += 8;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

bool Text::isNfc(std::string_view s) {
    if (isAscii(s))
        return true;
    // A bad byte composes to U+FFFD, so such a text is never its own NFC form;
    // hashing and ordering then go by that form, as equality does.
    if (!isValidUtf8(s))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    bool yes = nfcNormalizer().isNormalized(unicode(s), status);
    return U_SUCCESS(status) && yes;
}

std::string Text::nfc(std::string_view s) {
    if (isAscii(s))
        return std::string(s);
    return normalize(nfcNormalizer(), s);
}

std::string Text::nfd(std::string_view s) {
    if (isAscii(s))
        return std::string(s);
    return normalize(nfdNormalizer(), s);
}

bool Text::equal(std::string_view a, std::string_view b) {
    if (a == b)
        return true;
    if (isAscii(a) && isAscii(b))
        return false;
    return nfd(a) == nfd(b);
}

bool Text::less(std::string_view a, std::string_view b) {
    // UTF-8 byte order is scalar-value order.
    if (isAscii(a) && isAscii(b))
        return a < b;
    return nfc(a) < nfc(b);
}

std::size_t Text::hash(std::string_view s) {
    if (isNfc(s))
        return hashComposed(s);
    return hashComposed(nfc(s));
}

std::size_t Text::hashComposed(std::string_view composed) {
    return std::hash<std::string_view>{}(composed);
}

std::string Text::lower(std::string_view s) {
    if (isAscii(s)) {
        std::string out(s);
        for (char& c : out)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return out;
    }
    icu::UnicodeString u = unicode(s);
    u.toLower(icu::Locale::getRoot());
    return utf8(u);
}

std::vector<std::size_t> Text::characterBoundaries(std::string_view s) {
    std::vector<std::size_t> bounds;
    if (isAscii(s)) {
        // Only CR LF joins two ASCII characters into one.
        bounds.reserve(s.size() + 1);
        for (std::size_t i = 0; i < s.size(); ++i)
            if (!(i > 0 && s[i] == '\n' && s[i - 1] == '\r'))
                bounds.push_back(i);
        bounds.push_back(s.size());
        return bounds;
    }
    if (simpleCharacterBoundaries(s, bounds))
        return bounds;
    // The break iterator works on UTF-16: map its offsets back to bytes.
    icu::UnicodeString u = unicode(s);
    std::string valid = utf8(u); // invalid bytes became U+FFFD
    // Making a break iterator costs far more than using one: keep one per thread.
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        return U_SUCCESS(status) ? std::move(made) : nullptr;
    }();
    if (!it)
        return {0, s.size()};
    it->setText(u);
    std::vector<int32_t> utf16Bounds;
    for (int32_t p = it->first(); p != icu::BreakIterator::DONE; p = it->next())
        utf16Bounds.push_back(p);
    // Walk the original bytes in step with the UTF-16 units.
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    int32_t byteOffset = 0, unitOffset = 0;
    std::size_t next = 0;
    while (true) {
        while (next < utf16Bounds.size() && utf16Bounds[next] <= unitOffset) {
            if (utf16Bounds[next] == unitOffset)
                bounds.push_back(static_cast<std::size_t>(byteOffset));
            ++next;
        }
        if (byteOffset >= length)
            break;
        UChar32 c;
        U8_NEXT(bytes, byteOffset, length, c);
        unitOffset += (c < 0) ? 1 : U16_LENGTH(c);
    }
    if (bounds.empty() || bounds.back() != s.size())
        bounds.push_back(s.size());
    return bounds;
}

std::vector<std::string> Text::characters(std::string_view s) {
    auto bounds = characterBoundaries(s);
    std::vector<std::string> out;
    out.reserve(bounds.size());
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
        out.emplace_back(s.substr(bounds[i], bounds[i + 1] - bounds[i]));
    return out;
}

bool Text::contains(std::string_view haystack, std::string_view needle) {
    if (needle.empty())
        return false;
    // In ASCII only CR LF makes one character of two bytes.
    if (isAscii(haystack) && isAscii(needle) && haystack.find("\r\n") == std::string_view::npos)
        return memmem(haystack.data(), haystack.size(), needle.data(), needle.size()) != nullptr;
    return containsDecomposed(nfd(haystack), nfd(needle));
}

bool Text::containsDecomposed(std::string_view h, std::string_view n) {
    if (n.empty() || n.size() > h.size())
        return false;
    return containsAtBoundaries(h, n, characterBoundaries(h));
}

bool Text::containsDecomposed(std::string_view h, std::string_view n,
                              std::span<const std::uint32_t> boundaries) {
    return containsAtBoundaries(h, n, boundaries);
}

bool Text::isWhitespaceOrNewline(char32_t c) {
    if ((c >= 0x09 && c <= 0x0D) || c == 0x85)
        return true;
    int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

std::string Text::trimmed(std::string_view s) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(s.data());
    const auto length = static_cast<int32_t>(s.size());
    auto isSpace = [](UChar32 c) {
        return c >= 0 && isWhitespaceOrNewline(static_cast<char32_t>(c));
    };
    int32_t start = 0;
    for (int32_t next = 0; start < length; start = next) {
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (!isSpace(c))
            break;
    }
    int32_t end = length;
    for (int32_t prev = length; end > start; end = prev) {
        UChar32 c;
        U8_PREV(bytes, start, prev, c);
        if (!isSpace(c))
            break;
    }
    return std::string(
        s.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

void Text::appendUtf8(std::string& out, char32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}
