#include "platform/Url.h"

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
