/*
 * Parses and builds URL texts under strict rules. fromString locates the scheme and the authority
 * span, checks every byte, and stores the text unchanged with its scheme length. fromUserString
 * first rewrites a non-ASCII host through Qt's IDNA conversion and percent-encodes the other
 * non-ASCII bytes, then hands the result to fromString. fromComponents assembles a text from parts
 * with form-safe query encoding and checks it the same way.
 */
#include "platform/net/Url.h"

#include "platform/text/Text.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace {

bool isAlpha(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHex(char c) {
    return isDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Printable ASCII that may stand in a URL as it is. The brackets are decided
// by position, "%" and "#" by the caller.
bool isUrlCharacter(char c) {
    if (c <= 0x20 || c >= 0x7F)
        return false;
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return false;
    default:
        return true;
    }
}

// Length of a leading "scheme:" part's scheme, 0 when the text has none.
std::size_t schemeLengthOf(std::string_view text) {
    // A scheme starts with a letter and runs up to a colon through letters, digits, '+', '-' or
    // '.': "a1+b:x" gives 4, while "1a:x" and "ab" (no colon) give 0.
    if (text.empty() || !isAlpha(text[0]))
        return 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ':')
            return i;
        if (!(isAlpha(c) || isDigit(c) || c == '+' || c == '-' || c == '.'))
            return 0;
    }
    return 0;
}

} // namespace

std::optional<Url> Url::fromString(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    std::size_t schemeLength = schemeLengthOf(text);

    // The authority (where an IPv6 host may stand in brackets) follows "//"
    // right after the scheme's colon, or at the start of a relative URL.
    std::size_t authorityBegin = std::string_view::npos;
    std::size_t afterScheme = schemeLength ? schemeLength + 1 : 0;
    if (text.substr(afterScheme, 2) == "//")
        authorityBegin = afterScheme + 2;
    std::size_t authorityEnd = authorityBegin;
    if (authorityBegin != std::string_view::npos) {
        authorityEnd = text.find_first_of("/?#", authorityBegin);
        if (authorityEnd == std::string_view::npos)
            authorityEnd = text.size();
    }

    bool inFragment = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // An escape needs two more bytes: for "a%4" at i 1 the test 3 >= 3 rejects it, while
            // "a%41" passes and the loop skips both digits.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return std::nullopt;
            i += 2;
            continue;
        }
        // A '#' is handled here rather than by isUrlCharacter, so only its count matters; bytes
        // after it follow the same rules.
        if (c == '#') {
            if (inFragment)
                return std::nullopt;
            inFragment = true;
            continue;
        }
        if (c == '[' || c == ']') {
            bool inAuthority =
                authorityBegin != std::string_view::npos && i >= authorityBegin && i < authorityEnd;
            if (!inAuthority)
                return std::nullopt;
            continue;
        }
        if (!isUrlCharacter(c))
            return std::nullopt;
    }
    // The text is kept exactly as written, so two URLs compare equal only when their texts match
    // byte for byte.
    return Url(std::string(text), schemeLength);
}

namespace {

// Every byte of a non-ASCII character as "%" and two upper-case hex digits.
void appendEncodedNonAscii(std::string& out, std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            out += c;
        } else {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
}

} // namespace

std::optional<Url> Url::fromUserString(std::string_view text) {
    if (Text::isAscii(text))
        return fromString(text);
    if (!Text::isValidUtf8(text))
        return std::nullopt;
    std::string out;
    std::size_t rest = 0;
    const std::size_t schemeLength = schemeLengthOf(text);
    const std::size_t afterScheme = schemeLength ? schemeLength + 1 : 0;
    if (text.substr(afterScheme, 2) == "//") {
        // The host is the authority after any user part and before any port.
        const std::size_t authority = afterScheme + 2;
        std::size_t end = text.find_first_of("/?#", authority);
        if (end == std::string_view::npos)
            end = text.size();
        // The last '@' up to the authority's end starts the host; one found before the authority
        // lies outside it, so the host then starts right after the "//".
        std::size_t host = text.rfind('@', end);
        host = host == std::string_view::npos || host < authority ? authority : host + 1;
        std::size_t hostEnd = end;
        if (text[host] != '[') {
            const std::size_t colon = text.find(':', host);
            if (colon < end)
                hostEnd = colon;
        }
        // The scheme and any user part keep their ASCII and get only their non-ASCII bytes
        // escaped; the port and everything after are handled from rest onward.
        appendEncodedNonAscii(out, text.substr(0, host));
        const std::string_view name = text.substr(host, hostEnd - host);
        if (Text::isAscii(name)) {
            out += name;
        } else {
            const QByteArray ace =
                QUrl::toAce(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
            // An empty result means IDNA refused the name, which rejects the whole text.
            if (ace.isEmpty())
                return std::nullopt;
            out.append(ace.constData(), static_cast<std::size_t>(ace.size()));
        }
        rest = hostEnd;
    }
    appendEncodedNonAscii(out, text.substr(rest));
    // The rewritten text still goes through every fromString rule, so a space or a stray "%"
    // remains an error.
    return fromString(out);
}

namespace {

bool isUnreserved(char c) {
    return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isQueryAllowed(char c) {
    if (isUnreserved(c))
        return true;
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
    case '?':
        return true;
    default:
        return false;
    }
}

template <typename Allowed> std::string percentEncoded(std::string_view text, Allowed allowed) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (allowed(c)) {
            out += c;
        } else {
            auto byte = static_cast<unsigned char>(c);
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        }
    }
    return out;
}

} // namespace

std::optional<std::string> Url::addingPercentEncodingForQuery(std::string_view text) {
    if (!Text::isValidUtf8(text))
        return std::nullopt;
    return percentEncoded(text, isQueryAllowed);
}

std::optional<Url> Url::fromComponents(std::string_view scheme, std::string_view host,
                                       std::string_view path,
                                       const std::vector<QueryItem>& queryItems) {
    std::string text(scheme);
    text += "://";
    // Host and path are appended unchecked; the whole text is validated by fromString below.
    text += host;
    text += path;
    for (std::size_t i = 0; i < queryItems.size(); ++i) {
        const auto& [name, value] = queryItems[i];
        if (!Text::isValidUtf8(name) || !Text::isValidUtf8(value))
            return std::nullopt;
        text += i == 0 ? '?' : '&';
        // Only unreserved characters stand as they are, so "a+b&c" becomes "a%2Bb%26c" and a form
        // parser gives back the original.
        text += percentEncoded(name, isUnreserved);
        text += '=';
        text += percentEncoded(value, isUnreserved);
    }
    auto url = fromString(text);
    if (!url || url->schemeLength != scheme.size())
        return std::nullopt;
    return url;
}
