/*
 * Plain ASCII checks on text: whether it reads as a host with an optional port, whether that host
 * is a loopback address, and the digest carried by a template link. The character tests do not
 * consult the locale. splitPort separates a trailing port unless the last colon sits inside IPv6
 * brackets.
 */
#include "interface/app/LaunchTextSyntax.h"

#include <algorithm>

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool isAlnum(char c) {
    // Setting bit 0x20 lowers an ASCII capital letter, so one range test covers both cases; no
    // non-letter lands in 'a'..'z' this way.
    return isDigit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

bool allOf(std::string_view text, bool (*test)(char)) {
    return std::all_of(text.begin(), text.end(), test);
}

bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lower) {
    return text.size() == lower.size() &&
           std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) {
               // lower must already be lowercase; only text is folded.
               return (a >= 'A' && a <= 'Z' ? char(a | 0x20) : a) == b;
           });
}

// Splits "host:port" at the last colon outside brackets; the port part
// includes nothing of the colon. False when a colon ends the text.
struct HostPort {
    std::string_view host;
    std::optional<std::string_view> port;
};

// "[::1]:8080" gives host "[::1]" and port "8080"; in "[::1]" the last colon comes before the
// bracket, so there is no port. A trailing colon gives an empty port.
HostPort splitPort(std::string_view text) {
    std::size_t closing = text.rfind(']');
    std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || (closing != std::string_view::npos && colon < closing))
        return {text, std::nullopt};
    return {text.substr(0, colon), text.substr(colon + 1)};
}

} // namespace

bool LaunchTextSyntax::isHostAndPort(std::string_view text) {
    HostPort split = splitPort(text);
    // A port is one to five digits; its value is not compared with any limit.
    if (split.port &&
        (split.port->empty() || split.port->size() > 5 || !allOf(*split.port, isDigit)))
        return false;
    std::string_view host = split.host;
    // A bracketed host holds up to 45 hex digits, colons and dots; the address shape is not
    // checked further.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        std::string_view inner = host.substr(1, host.size() - 2);
        return !inner.empty() && inner.size() <= 45 &&
               allOf(inner, [](char c) { return isHexDigit(c) || c == ':' || c == '.'; });
    }
    return !host.empty() && host.size() <= 253 &&
           allOf(host, [](char c) { return isAlnum(c) || c == '.' || c == '-'; });
}

bool LaunchTextSyntax::isLoopbackHost(std::string_view text) {
    HostPort split = splitPort(text);
    if (split.port && (split.port->empty() || !allOf(*split.port, isDigit)))
        return false;
    std::string_view host = split.host;
    if (host == "[::1]" || equalsIgnoringAsciiCase(host, "localhost"))
        return true;
    // 127.d.d.d, each d of 1 to 3 digits.
    if (host.substr(0, 3) != "127")
        return false;
    host.remove_prefix(3);
    for (int part = 0; part < 3; ++part) {
        if (host.empty() || host.front() != '.')
            return false;
        host.remove_prefix(1);
        std::size_t digits = 0;
        while (digits < host.size() && isDigit(host[digits]))
            ++digits;
        if (digits < 1 || digits > 3)
            return false;
        host.remove_prefix(digits);
    }
    return host.empty();
}

std::optional<std::string> LaunchTextSyntax::templateLinkDigest(std::string_view url) {
    constexpr std::string_view scheme = "quillmote://";
    constexpr std::size_t digestLength = 32;
    if (url.size() < scheme.size() ||
        !equalsIgnoringAsciiCase(url.substr(0, scheme.size()), scheme))
        return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    // One trailing slash is tolerated; the digest keeps its case as written.
    if (rest.size() == digestLength + 1 && rest.back() == '/')
        rest.remove_suffix(1);
    if (rest.size() != digestLength || !allOf(rest, isHexDigit))
        return std::nullopt;
    return std::string(rest);
}
