/*
 * Converts outside bytes to UTF-8. A leading byte-order mark picks the encoding: UTF-16 and UTF-32
 * are decoded through Text::appendUtf8, and UTF-8 is checked with Text::isValidUtf8. Any malformed
 * input yields nullopt for the whole text, never replacement characters.
 */
#include "platform/text/TextDecoder.h"

#include "platform/text/Text.h"

namespace {

// Reads two bytes per unit in the given byte order. A high surrogate must be followed by a low
// one, and a lone surrogate of either kind fails the text.
std::optional<std::string> fromUtf16(std::string_view b, bool bigEndian) {
    if (b.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(b.size());
    auto unit = [&](std::size_t i) -> char32_t {
        auto hi = static_cast<unsigned char>(b[bigEndian ? i : i + 1]);
        auto lo = static_cast<unsigned char>(b[bigEndian ? i + 1 : i]);
        return static_cast<char32_t>(hi << 8 | lo);
    };
    for (std::size_t i = 0; i < b.size(); i += 2) {
        char32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A pair needs bytes i through i+3, so a high surrogate in the last unit has no
            // partner.
            if (i + 3 >= b.size())
                return std::nullopt;
            char32_t low = unit(i + 2);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // For D83D DE00 this gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and i then also
            // skips the low unit.
            Text::appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
            i += 2;
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            return std::nullopt;
        } else {
            Text::appendUtf8(out, u);
        }
    }
    return out;
}

std::optional<std::string> fromUtf32(std::string_view b, bool bigEndian) {
    if (b.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(b.size());
    for (std::size_t i = 0; i < b.size(); i += 4) {
        char32_t c = 0;
        for (int k = 0; k < 4; ++k) {
            auto byte = static_cast<unsigned char>(b[i + (bigEndian ? k : 3 - k)]);
            c = (c << 8) | byte;
        }
        // Fails the text rather than letting appendUtf8 turn the value into U+FFFD.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return std::nullopt;
        Text::appendUtf8(out, c);
    }
    return out;
}

} // namespace

std::optional<std::string> TextDecoder::decode(std::string_view b) {
    auto startsWith = [&](std::string_view bom) { return b.substr(0, bom.size()) == bom; };
    if (startsWith("\xEF\xBB\xBF")) {
        b.remove_prefix(3);
        return Text::isValidUtf8(b) ? std::optional<std::string>(std::string(b)) : std::nullopt;
    }
    // The UTF-32 marks are tested before the UTF-16 ones because FF FE 00 00 begins with the
    // UTF-16 little-endian mark FF FE.
    if (startsWith(std::string_view("\x00\x00\xFE\xFF", 4)))
        return fromUtf32(b.substr(4), true);
    if (startsWith(std::string_view("\xFF\xFE\x00\x00", 4)))
        return fromUtf32(b.substr(4), false);
    if (startsWith("\xFE\xFF"))
        return fromUtf16(b.substr(2), true);
    if (startsWith("\xFF\xFE"))
        return fromUtf16(b.substr(2), false);
    if (Text::isValidUtf8(b))
        return std::string(b);
    return std::nullopt;
}
