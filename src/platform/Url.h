#pragma once

#include <optional>
#include <string>
#include <string_view>

// A URL read from a text with strict rules: only printable ASCII that URLs
// allow, every "%" followed by two hex digits, at most one "#", and square
// brackets only around the host. A text without a scheme is a relative URL
// and kept as written. Nothing is completed or normalised.
class Url {
public:
    // nullopt for the empty text and for any text that breaks the rules above
    // (a space, a non-ASCII character, "<", a stray "%", a second "#", ...).
    static std::optional<Url> fromString(std::string_view text);

    // The URL as a whole text: the text it was read from.
    const std::string& absoluteString() const { return text; }
    // The scheme as written ("HTTP" stays upper-case); empty for a relative URL.
    std::string scheme() const { return text.substr(0, schemeLength); }

    bool operator==(const Url&) const = default;

private:
    Url(std::string text, std::size_t schemeLength)
        : text(std::move(text)), schemeLength(schemeLength) {}
    std::string text;
    std::size_t schemeLength = 0;
};
