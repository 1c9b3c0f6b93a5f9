#include "platform/text/LinkDetector.h"

#include <cstdint>
#include <string>

namespace {

bool isAlpha(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(unsigned char c) {
    return c >= '0' && c <= '9';
}
bool isAlnum(unsigned char c) {
    return isAlpha(c) || isDigit(c);
}
bool isSchemeChar(unsigned char c) {
    return isAlnum(c) || c == '+' || c == '-' || c == '.';
}
bool isHostChar(unsigned char c) {
    return isAlnum(c) || c == '-' || c == '.';
}
bool isLocalPartChar(unsigned char c) {
    return isAlnum(c) || c == '.' || c == '_' || c == '%' || c == '+' || c == '-';
}

// The code point starting at i and its length in bytes; a broken sequence
// reads as one byte of U+FFFD.
std::pair<char32_t, std::size_t> decodeAt(std::string_view s, std::size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x80)
        return {b, 1};
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    if (len == 0 || b > 0xF4 || i + len > s.size())
        return {0xFFFD, 1};
    char32_t cp = b & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) {
        auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80)
            return {0xFFFD, 1};
        cp = (cp << 6) | (c & 0x3F);
    }
    return {cp, len};
}

// Characters that end a link: white space, controls and the punctuation of
// prose in other scripts (quotes, dashes, CJK and full-width punctuation).
bool endsLink(char32_t c) {
    if (c <= 0x20 || c == 0x7F || c == '<' || c == '>' || c == '"')
        return true;
    if (c < 0x80)
        return false;
    return (c >= 0x80 && c <= 0xA0) || c == 0x1680 || (c >= 0x2000 && c <= 0x206F) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) ||
           (c >= 0xFF1A && c <= 0xFF20) || c == 0xFEFF || c == 0xFFFD;
}

// The end of a link body that starts at begin: up to the first character that
// ends a link, without trailing punctuation and unmatched closing brackets.
std::size_t bodyEnd(std::string_view s, std::size_t begin) {
    std::size_t end = begin;
    while (end < s.size()) {
        auto [cp, len] = decodeAt(s, end);
        if (endsLink(cp))
            break;
        end += len;
    }
    // Counted once, then kept up to date while trimming, so that a long run of
    // closing brackets costs no more than its length.
    int open[3] = {0, 0, 0}, close[3] = {0, 0, 0};
    const std::string_view opens = "([{", closes = ")]}";
    for (std::size_t k = begin; k < end; ++k) {
        if (auto o = opens.find(s[k]); o != std::string_view::npos)
            ++open[o];
        else if (auto c = closes.find(s[k]); c != std::string_view::npos)
            ++close[c];
    }
    while (end > begin) {
        char last = s[end - 1];
        if (std::string_view(".,;:!?'*").find(last) != std::string_view::npos) {
            --end;
            continue;
        }
        auto c = closes.find(last);
        if (c != std::string_view::npos && close[c] > open[c]) {
            --close[c];
            --end;
            continue;
        }
        break;
    }
    return end;
}

// The end of a domain name ("example.co.uk") starting at begin, or begin when
// none stands there: labels of letters, digits and hyphens, at least two, the
// last of two or more letters.
std::size_t domainEnd(std::string_view s, std::size_t begin) {
    std::size_t end = begin;
    while (end < s.size() && isHostChar(static_cast<unsigned char>(s[end])))
        ++end;
    while (end > begin && (s[end - 1] == '.' || s[end - 1] == '-'))
        --end;
    std::string_view domain = s.substr(begin, end - begin);
    auto lastDot = domain.rfind('.');
    if (lastDot == std::string_view::npos || domain.find("..") != std::string_view::npos ||
        domain.front() == '.' || domain.front() == '-')
        return begin;
    std::string_view tld = domain.substr(lastDot + 1);
    if (tld.size() < 2)
        return begin;
    for (unsigned char c : tld)
        if (!isAlpha(c))
            return begin;
    return end;
}

// An e-mail address starting at i: its end, or i when there is none.
std::size_t emailEnd(std::string_view s, std::size_t i) {
    std::size_t at = i;
    while (at < s.size() && isLocalPartChar(static_cast<unsigned char>(s[at])))
        ++at;
    if (at == i || at >= s.size() || s[at] != '@' || s[i] == '.' || s[at - 1] == '.')
        return i;
    std::size_t end = domainEnd(s, at + 1);
    return end == at + 1 ? i : end;
}

// A URL with a scheme starting at i ("scheme://…" or "mailto:address"): its
// end, or i when there is none.
std::size_t schemeUrlEnd(std::string_view s, std::size_t i) {
    if (!isAlpha(static_cast<unsigned char>(s[i])))
        return i;
    std::size_t colon = i + 1;
    while (colon < s.size() && isSchemeChar(static_cast<unsigned char>(s[colon])))
        ++colon;
    if (colon >= s.size() || s[colon] != ':')
        return i;
    std::string scheme(s.substr(i, colon - i));
    for (char& c : scheme)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (scheme == "mailto") {
        std::size_t end = emailEnd(s, colon + 1);
        return end == colon + 1 ? i : end;
    }
    if (s.substr(colon + 1, 2) != "//")
        return i;
    std::size_t bodyBegin = colon + 3;
    std::size_t end = bodyEnd(s, bodyBegin);
    // "file:///x" has an empty host; other schemes need something after "//".
    return end == bodyBegin ? i : end;
}

// An address starting "www." at i: its end, or i when there is none.
std::size_t wwwEnd(std::string_view s, std::size_t i) {
    if (s.size() - i < 4)
        return i;
    std::string_view head = s.substr(i, 4);
    if (!((head[0] | 0x20) == 'w' && (head[1] | 0x20) == 'w' && (head[2] | 0x20) == 'w' &&
          head[3] == '.'))
        return i;
    if (domainEnd(s, i) == i)
        return i;
    return bodyEnd(s, i);
}

} // namespace

std::vector<LinkDetector::Range> LinkDetector::matches(std::string_view text) {
    std::vector<Range> found;
    enumerateMatches(text, [&found](Range range) {
        found.push_back(range);
        return true;
    });
    return found;
}

void LinkDetector::enumerateMatches(std::string_view text,
                                    const std::function<bool(Range)>& block) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        unsigned char before = i > 0 ? static_cast<unsigned char>(text[i - 1]) : ' ';
        std::size_t end = i;
        if (isAlpha(c) && !isSchemeChar(before))
            end = schemeUrlEnd(text, i);
        if (end == i && (c == 'w' || c == 'W') && !isHostChar(before) && before != '@')
            end = wwwEnd(text, i);
        if (end == i && isLocalPartChar(c) && !isLocalPartChar(before))
            end = emailEnd(text, i);
        if (end > i) {
            if (!block(Range{i, end - i}))
                return;
            i = end;
        } else {
            ++i;
        }
    }
}
