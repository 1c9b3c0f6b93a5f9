#include "platform/net/Url.h"

#include "platform/text/Text.h"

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
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2]))
                return std::nullopt;
            i += 2;
            continue;
        }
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
    return Url(std::string(text), schemeLength);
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
    text += host;
    text += path;
    for (std::size_t i = 0; i < queryItems.size(); ++i) {
        const auto& [name, value] = queryItems[i];
        if (!Text::isValidUtf8(name) || !Text::isValidUtf8(value))
            return std::nullopt;
        text += i == 0 ? '?' : '&';
        text += percentEncoded(name, isUnreserved);
        text += '=';
        text += percentEncoded(value, isUnreserved);
    }
    auto url = fromString(text);
    if (!url || url->schemeLength != scheme.size())
        return std::nullopt;
    return url;
}
