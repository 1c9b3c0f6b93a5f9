#pragma once

#include <optional>
#include <string>
#include <string_view>

// Checks of texts that reach start-up from outside (the settings file, a link
// handed over by another start), done by hand in one pass: each is of any
// length, and a backtracking matcher recurses once per character.
class LaunchTextSyntax {
public:
    // A host name ([A-Za-z0-9.-], at most 253 characters, as DNS allows) or a
    // bracketed IPv6 address ([0-9A-Fa-f:.], at most 45 characters), then an
    // optional ":" and 1 to 5 digits: nothing that could add a path, a query or
    // a user.
    static bool isHostAndPort(std::string_view host);
    // "localhost" (any case), "127." and three more numbers of 1 to 3 digits,
    // or "[::1]", then an optional ":" and at least one digit.
    static bool isLoopbackHost(std::string_view host);
    // The digest of a start page template link, "quillmote://" (any case) and
    // 32 hexadecimal digits with an optional trailing slash, as written; none
    // for any other text.
    static std::optional<std::string> templateLinkDigest(std::string_view url);
};
