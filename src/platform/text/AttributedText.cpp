#include "platform/text/AttributedText.h"

#include "platform/text/Text.h"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
// -1 for any character that is not a hex digit, which callers treat as a broken escape.
int hexValue(char c) {
    if (isDigit(c))
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only a leading UTF-8 byte order mark and ASCII space, tab, CR and LF are removed, so "
// {\rtf1..." is still recognized as RTF.
std::string_view skipBomAndSpace(std::string_view data) {
    if (data.substr(0, 3) == "\xEF\xBB\xBF")
        data.remove_prefix(3);
    while (!data.empty() &&
           (data[0] == ' ' || data[0] == '\t' || data[0] == '\r' || data[0] == '\n'))
        data.remove_prefix(1);
    return data;
}

// ---------------------------------------------------------------------------
// RTF

struct ConverterDeleter {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using Converter = std::unique_ptr<UConverter, ConverterDeleter>;

// A converter for an RTF code page number; Windows-1252 when ICU has none.
Converter converterForCodePage(int codePage) {
    std::vector<std::string> names;
    // 10000 is the code page that "\mac" sets below; ICU knows it by the name "macintosh".
    if (codePage == 10000)
        names = {"macintosh"};
    else
        names = {"windows-" + std::to_string(codePage), "cp" + std::to_string(codePage),
                 "ibm-" + std::to_string(codePage)};
    names.push_back("windows-1252");
    for (const auto& name : names) {
        UErrorCode status = U_ZERO_ERROR;
        Converter converter(ucnv_open(name.c_str(), &status));
        if (U_SUCCESS(status) && converter)
            return converter;
    }
    // Null only when even Windows-1252 cannot be opened; flushBytes then maps each byte straight
    // to the code point of the same value.
    return nullptr;
}

class RtfReader {
public:
    explicit RtfReader(std::string_view rtf) : in(rtf) {}

    std::string read() {
        while (pos < in.size()) {
            char c = in[pos];
            if (c == '{') {
                ++pos;
                flushBytes();
                fallbackLeft = 0;
                groups.push_back(groups.empty() ? Group{} : groups.back());
                groups.back().ignorableNext = false;
            } else if (groups.empty()) {
                // Text after the closing brace of the outermost group is ignored.
                break; // the document's outermost group has closed
            } else if (c == '}') {
                ++pos;
                flushBytes();
                fallbackLeft = 0;
                groups.pop_back();
            } else if (c == '\\') {
                ++pos;
                control();
            } else if (c == '\r' || c == '\n') {
                ++pos;
            } else {
                ++pos;
                character(c);
            }
        }
        flushBytes();
        // A high surrogate that no low one followed by the end becomes U+FFFD.
        if (pendingHighSurrogate)
            Text::appendUtf8(out, 0xFFFD);
        return out;
    }

private:
    struct Group {
        bool skip = false;          // inside a destination that is not shown
        bool ignorableNext = false; // "\*" seen: an unknown destination follows
        int unicodeSkip = 1;        // characters after "\uN" that stand in for it
    };

    void character(char c) {
        if (skipping())
            return;
        if (fallbackLeft > 0) {
            --fallbackLeft;
            return;
        }
        bytes += c;
    }

    bool skipping() const { return !groups.empty() && groups.back().skip; }

    void text(std::string_view s) {
        if (skipping())
            return;
        flushBytes();
        out += s;
    }

    void codePoint(char32_t cp) {
        if (skipping())
            return;
        flushBytes();
        Text::appendUtf8(out, cp);
    }

    void control() {
        // A backslash as the last byte does nothing.
        if (pos >= in.size())
            return;
        char c = in[pos];
        if (!isLetter(c)) {
            ++pos;
            controlSymbol(c);
            return;
        }
        std::size_t start = pos;
        // Control words are cut at 32 letters.
        while (pos < in.size() && isLetter(in[pos]) && pos - start < 32)
            ++pos;
        std::string_view word = in.substr(start, pos - start);
        bool hasParam = false;
        long long param = 0;
        bool negative = false;
        // A '-' belongs to the parameter only when a digit follows it.
        if (pos < in.size() && in[pos] == '-' && pos + 1 < in.size() && isDigit(in[pos + 1])) {
            negative = true;
            ++pos;
        }
        std::size_t digits = 0;
        while (pos < in.size() && isDigit(in[pos])) {
            hasParam = true;
            if (digits++ < 10)
                param = param * 10 + (in[pos] - '0');
            ++pos;
        }
        if (negative)
            param = -param;
        // One space after a control word is its delimiter, not text.
        if (pos < in.size() && in[pos] == ' ')
            ++pos;
        controlWord(word, hasParam, param);
    }

    void controlSymbol(char c) {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            // Escaped "\\", "\{" and "\}" become literal bytes of text.
            character(c);
            break;
        case '\'': {
            // "\'41" gives the byte 0x41, decoded later with the other bytes in the current code
            // page.
            int hi = pos < in.size() ? hexValue(in[pos]) : -1;
            int lo = pos + 1 < in.size() ? hexValue(in[pos + 1]) : -1;
            if (hi < 0 || lo < 0) {
                // With a valid first digit and a broken second, only the first digit is consumed;
                // with a broken first, nothing is consumed and nothing is shown.
                pos += hi < 0 ? 0 : 1; // a broken escape shows nothing
                break;
            }
            pos += 2;
            character(static_cast<char>(hi * 16 + lo));
            break;
        }
        case '~':
            codePoint(0x00A0);
            break;
        case '_':
            codePoint(0x2011);
            break;
        case '*':
            // Marks the next control word as a destination that may be skipped when unknown.
            if (!groups.empty())
                groups.back().ignorableNext = true;
            break;
        case '\r':
        case '\n':
            // A backslash followed by a raw line break counts as a paragraph break.
            text("\n");
            break;
        default:
            break;
        }
    }

    void controlWord(std::string_view word, bool hasParam, long long param) {
        static constexpr std::array<std::string_view, 27> hiddenDestinations = {
            "fonttbl", "colortbl", "stylesheet",   "info",      "pict",      "header",  "headerl",
            "headerr", "headerf",  "footer",       "footerl",   "footerr",   "footerf", "fldinst",
            "objdata", "objclass", "themedata",    "datastore", "listtable", "filetbl", "revtbl",
            "rsidtbl", "xmlnstbl", "latentstyles", "footnote",  "bkmkstart", "bkmkend"};
        if (groups.empty())
            return;
        if (word != "u")
            fallbackLeft = 0;
        // "\bin N" skips N raw bytes, clamped to what is left: N = 100 with 40 bytes left moves
        // pos to the end, and a negative N skips nothing.
        if (word == "bin" && hasParam) {
            // Raw bytes that may hold braces and backslashes: never text.
            pos += static_cast<std::size_t>(
                std::clamp<long long>(param, 0, static_cast<long long>(in.size() - pos)));
            return;
        }
        Group& group = groups.back();
        bool ignorable = group.ignorableNext;
        group.ignorableNext = false;
        for (auto hidden : hiddenDestinations) {
            if (word == hidden) {
                // Bytes gathered before the destination are visible text and are decoded before
                // the group starts skipping; the skip ends when this group's brace closes.
                flushBytes();
                group.skip = true;
                return;
            }
        }
        if (word == "par" || word == "line" || word == "row" || word == "sect" || word == "page") {
            text("\n");
        } else if (word == "tab" || word == "cell") {
            text("\t");
        } else if (word == "u" && hasParam) {
            unicode(param);
        } else if (word == "uc" && hasParam) {
            group.unicodeSkip = static_cast<int>(std::clamp(param, 0LL, 16LL));
        } else if (word == "ansicpg" && hasParam) {
            setCodePage(static_cast<int>(param));
        } else if (word == "mac") {
            setCodePage(10000);
        } else if (word == "pc") {
            setCodePage(437);
        } else if (word == "pca") {
            setCodePage(850);
        } else if (word == "emdash") {
            codePoint(0x2014);
        } else if (word == "endash") {
            codePoint(0x2013);
        } else if (word == "bullet") {
            codePoint(0x2022);
        } else if (word == "lquote") {
            codePoint(0x2018);
        } else if (word == "rquote") {
            codePoint(0x2019);
        } else if (word == "ldblquote") {
            codePoint(0x201C);
        } else if (word == "rdblquote") {
            codePoint(0x201D);
        } else if (word == "emspace") {
            codePoint(0x2003);
        } else if (word == "enspace") {
            codePoint(0x2002);
        } else if (ignorable) {
            // An unknown destination marked "\*": readers that do not know it skip it.
            flushBytes();
            group.skip = true;
        }
    }

    void unicode(long long param) {
        flushBytes();
        fallbackLeft = groups.back().unicodeSkip;
        if (skipping())
            return;
        auto unit = static_cast<char32_t>(param < 0 ? param + 65536 : param) & 0xFFFF;
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (pendingHighSurrogate)
                Text::appendUtf8(out, 0xFFFD);
            pendingHighSurrogate = unit;
            return;
        }
        if (unit >= 0xDC00 && unit <= 0xDFFF && pendingHighSurrogate) {
            // D83D followed by DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            Text::appendUtf8(out,
                             0x10000 + ((pendingHighSurrogate - 0xD800) << 10) + (unit - 0xDC00));
            pendingHighSurrogate = 0;
            return;
        }
        // A high surrogate followed by anything but a low one becomes U+FFFD ahead of the new
        // unit.
        if (pendingHighSurrogate) {
            Text::appendUtf8(out, 0xFFFD);
            pendingHighSurrogate = 0;
        }
        Text::appendUtf8(out, unit);
    }

    void setCodePage(int codePage) {
        flushBytes();
        // Bytes gathered so far are decoded in the old code page before the switch.
        converter = converterForCodePage(codePage);
    }

    // Bytes of text in the document's code page are decoded together, so that
    // a two-byte character written as two "\'hh" escapes stays whole.
    void flushBytes() {
        if (bytes.empty())
            return;
        // Code-page text between the halves of a surrogate pair breaks the pair, so the waiting
        // high half becomes U+FFFD.
        if (pendingHighSurrogate) {
            Text::appendUtf8(out, 0xFFFD);
            pendingHighSurrogate = 0;
        }
        // Text seen before any code page is declared is read as Windows-1252.
        if (!converter)
            converter = converterForCodePage(1252);
        if (!converter) {
            for (unsigned char b : bytes)
                Text::appendUtf8(out, b);
            bytes.clear();
            return;
        }
        // Room for two UTF-16 units per byte plus a few more.
        std::vector<UChar> utf16(bytes.size() * 2 + 4);
        UErrorCode status = U_ZERO_ERROR;
        // Resetting keeps a partial sequence left by an earlier flush from joining these bytes.
        ucnv_reset(converter.get());
        int32_t length =
            ucnv_toUChars(converter.get(), utf16.data(), static_cast<int32_t>(utf16.size()),
                          bytes.data(), static_cast<int32_t>(bytes.size()), &status);
        bytes.clear();
        // On a conversion error these bytes are dropped and show nothing.
        if (U_FAILURE(status))
            return;
        for (int32_t i = 0; i < length; ++i) {
            char32_t unit = utf16[i];
            // ICU gives UTF-16, so surrogate pairs are joined here into one code point before
            // encoding as UTF-8.
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && utf16[i + 1] >= 0xDC00 &&
                utf16[i + 1] <= 0xDFFF) {
                Text::appendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
                ++i;
            } else {
                Text::appendUtf8(out, unit);
            }
        }
    }

    std::string_view in;
    std::size_t pos = 0;
    std::vector<Group> groups;
    std::string bytes;
    std::string out;
    Converter converter;
    int fallbackLeft = 0;
    char32_t pendingHighSurrogate = 0;
};

// ---------------------------------------------------------------------------
// HTML

// Decodes UTF-8, each broken byte becoming U+FFFD, so the output is always valid.
void appendValidUtf8(std::string& out, std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        // The lead byte gives the length: F0 and up is 4, E0 and up is 3, C2 and up is 2. Bytes 80
        // to C1 never start a character, and F5 and up are refused next.
        std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        bool ok = len && b <= 0xF4 && i + len <= s.size();
        // The mask keeps the lead byte's payload bits: 0x1F for a 2-byte, 0x0F for a 3-byte and
        // 0x07 for a 4-byte sequence.
        char32_t cp = ok ? b & (0x7F >> len) : 0;
        for (std::size_t k = 1; ok && k < len; ++k) {
            auto c = static_cast<unsigned char>(s[i + k]);
            ok = (c & 0xC0) == 0x80;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Refuses overlong forms, values past U+10FFFF and surrogates: E0 80 80 decodes to 0,
        // below 0x800, and is refused.
        ok = ok && !(len == 3 && cp < 0x800) && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) &&
             !(cp >= 0xD800 && cp <= 0xDFFF);
        if (ok) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            Text::appendUtf8(out, 0xFFFD);
            ++i;
        }
    }
}

class HtmlReader {
public:
    explicit HtmlReader(std::string_view html) : in(html) {}

    std::string read() {
        while (pos < in.size()) {
            char c = in[pos];
            if (c == '<') {
                tag();
            } else if (c == '&') {
                entity();
            } else {
                std::size_t next = in.find_first_of("<&", pos);
                if (next == std::string_view::npos)
                    next = in.size();
                // Text inside head is dropped.
                if (hiddenDepth == 0)
                    textRun(in.substr(pos, next - pos));
                pos = next;
            }
        }
        return out;
    }

private:
    void textRun(std::string_view run) {
        std::string decoded;
        appendValidUtf8(decoded, run);
        if (preDepth > 0) {
            // Inside pre, white space is kept exactly and nothing is collapsed.
            out += decoded;
            pendingSpace = false;
            return;
        }
        for (char c : decoded) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f') {
                // White space becomes at most one pending space, and none at the start of the
                // output or of a line: "a \n  b" gives "a b".
                pendingSpace = !out.empty() && out.back() != '\n';
            } else {
                if (pendingSpace)
                    out += ' ';
                pendingSpace = false;
                out += c;
            }
        }
    }

    void newline() {
        pendingSpace = false;
        // Consecutive blocks give a single line break, never a blank line.
        if (!out.empty() && out.back() != '\n')
            out += '\n';
    }

    void tag() {
        if (in.substr(pos, 4) == "<!--") {
            auto end = in.find("-->", pos + 4);
            // A comment with no "-->" hides the rest of the input.
            pos = end == std::string_view::npos ? in.size() : end + 3;
            return;
        }
        auto end = in.find('>', pos + 1);
        if (end == std::string_view::npos) {
            // A '<' with no '>' after it ends the reading.
            pos = in.size();
            return;
        }
        std::string_view body = in.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        bool closing = !body.empty() && body[0] == '/';
        if (closing)
            body.remove_prefix(1);
        std::string name;
        // The name is the leading letters and digits, lowercased: "<P class=x>" gives "p".
        // "<!DOCTYPE ...>" and "<?xml ...?>" give an empty name and are dropped.
        for (char c : body) {
            if (!(isLetter(c) || isDigit(c)))
                break;
            name += lowerAscii(c);
        }
        if (name.empty())
            return;

        // Raw-text elements: everything up to their end tag is skipped, found case-insensitively,
        // and a stray end tag does nothing.
        if (name == "script" || name == "style" || name == "title" || name == "template") {
            if (!closing) {
                // Raw text: skip to the matching end tag.
                std::string endTag = "</" + name;
                std::size_t k = pos;
                for (;;) {
                    k = in.find("</", k);
                    if (k == std::string_view::npos) {
                        pos = in.size();
                        return;
                    }
                    bool match = true;
                    for (std::size_t j = 0; j < endTag.size() && match; ++j)
                        match = k + j < in.size() && lowerAscii(in[k + j]) == endTag[j];
                    if (match)
                        break;
                    // Not this element's end tag: the search goes on after this "</".
                    k += 2;
                }
                auto close = in.find('>', k);
                pos = close == std::string_view::npos ? in.size() : close + 1;
            }
            return;
        }
        if (name == "head") {
            // Head nesting never goes below zero, so an unmatched "</head>" is ignored.
            hiddenDepth += closing ? (hiddenDepth > 0 ? -1 : 0) : 1;
            return;
        }
        if (name == "pre")
            preDepth += closing ? (preDepth > 0 ? -1 : 0) : 1;
        if (name == "br") {
            if (hiddenDepth == 0) {
                pendingSpace = false;
                // Unlike blocks, each br adds a line break, so two in a row leave a blank line.
                out += '\n';
            }
            return;
        }
        if (name == "td" || name == "th") {
            // An opening cell adds a tab only when not at the start of a line, so the first cell
            // of a row gets none.
            if (!closing && hiddenDepth == 0 && !out.empty() && out.back() != '\n')
                out += '\t';
            return;
        }
        static constexpr std::array<std::string_view, 25> blocks = {
            "p",      "div",    "li", "ul", "ol", "tr",         "table", "h1",      "h2",
            "h3",     "h4",     "h5", "h6", "hr", "blockquote", "pre",   "section", "article",
            "header", "footer", "dl", "dt", "dd", "address",    "nav"};
        // Both opening and closing block tags break the line.
        for (auto block : blocks)
            if (name == block && hiddenDepth == 0) {
                newline();
                return;
            }
    }

    void entity() {
        std::size_t end = in.find_first_of(";<& \t\r\n", pos + 1);
        // An entity must end with ';' within 12 bytes of the '&'; otherwise the '&' is plain text,
        // as in "AT&T".
        if (end == std::string_view::npos || in[end] != ';' || end - pos > 12) {
            if (hiddenDepth == 0)
                textRun("&");
            ++pos;
            return;
        }
        std::string_view name = in.substr(pos + 1, end - pos - 1);
        pos = end + 1;
        if (hiddenDepth > 0)
            return;
        char32_t cp = 0;
        // "&#233;" gives 233 and "&#x41;" gives 0x41. A bad digit gives U+FFFD, and so do an empty
        // number and "&#0;".
        if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            for (char c : name.substr(hex ? 2 : 1)) {
                int v = hex ? hexValue(c) : (isDigit(c) ? c - '0' : -1);
                // A digit that arrives after cp has passed 0x10FFFF gives U+FFFD, which also keeps
                // cp from overflowing.
                if (v < 0 || cp > 0x10FFFF) {
                    cp = 0xFFFD;
                    break;
                }
                cp = cp * (hex ? 16 : 10) + static_cast<char32_t>(v);
            }
            if (cp == 0)
                cp = 0xFFFD;
        } else {
            static constexpr std::array<std::pair<std::string_view, char32_t>, 17> named = {{
                {"amp", '&'},
                {"lt", '<'},
                {"gt", '>'},
                {"quot", '"'},
                {"apos", '\''},
                {"nbsp", 0xA0},
                {"copy", 0xA9},
                {"reg", 0xAE},
                {"mdash", 0x2014},
                {"ndash", 0x2013},
                {"hellip", 0x2026},
                {"lsquo", 0x2018},
                {"rsquo", 0x2019},
                {"ldquo", 0x201C},
                {"rdquo", 0x201D},
                {"euro", 0x20AC},
                {"bull", 0x2022},
            }};
            for (auto [entityName, value] : named)
                if (name == entityName)
                    cp = value;
            // An unknown name such as "&foo;" is kept as written.
            if (cp == 0) {
                std::string raw = "&" + std::string(name) + ";";
                textRun(raw);
                return;
            }
        }
        // An entity counts as a word character, so a pending space goes before it.
        if (pendingSpace)
            out += ' ';
        pendingSpace = false;
        Text::appendUtf8(out, cp);
    }

    std::string_view in;
    std::size_t pos = 0;
    std::string out;
    int hiddenDepth = 0;
    int preDepth = 0;
    bool pendingSpace = false;
};

} // namespace

std::optional<std::string> AttributedText::plainText(std::string_view data) {
    std::string_view start = skipBomAndSpace(data);
    if (start.substr(0, 5) == "{\\rtf")
        return plainTextOfRtf(start);
    if (start.size() >= 2 && start[0] == '<' &&
        (isLetter(start[1]) || start[1] == '!' || start[1] == '?'))
        return plainTextOfHtml(start);
    return std::nullopt;
}

std::string AttributedText::plainTextOfRtf(std::string_view rtf) {
    return RtfReader(rtf).read();
}

std::string AttributedText::plainTextOfHtml(std::string_view html) {
    return HtmlReader(html).read();
}
