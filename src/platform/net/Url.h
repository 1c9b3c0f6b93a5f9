#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A URL read from a text with strict rules: only printable ASCII that URLs
// allow, every "%" followed by two hex digits, at most one "#", and square
// brackets only around the host. A text without a scheme is a relative URL
// and kept as written. Nothing is completed or normalised.
class Url {
public:
    // nullopt for the empty text and for any text that breaks the rules above
    // (a space, a non-ASCII character, "<", a stray "%", a second "#", ...).
    static std::optional<Url> fromString(std::string_view text);
    // As a browser reads an address typed or stored by a person: a host with
    // non-ASCII letters is written in its ASCII (IDNA) form and every other
    // non-ASCII character is percent-encoded as UTF-8; then the rules above.
    // nullopt for text that is not UTF-8, a host IDNA refuses, or any other
    // break of the rules (a space stays an error).
    static std::optional<Url> fromUserString(std::string_view text);

    // The URL as a whole text: the text it was read from.
    const std::string& absoluteString() const { return text; }
    // The scheme as written ("HTTP" stays upper-case); empty for a relative URL.
    std::string scheme() const { return text.substr(0, schemeLength); }

    bool operator==(const Url&) const = default;

    // text with every byte outside the characters that may stand unescaped in
    // a query (letters, digits and -._~!$&'()*+,;=:@/?) written as "%" and two
    // upper-case hex digits; nullopt when text is not valid UTF-8.
    static std::optional<std::string> addingPercentEncodingForQuery(std::string_view text);

    // scheme://host/path?name=value&..., each name and value encoded so that a
    // form-style query parser gives it back as it was (so "+", "&", "=" and
    // "#" are escaped too); nullopt when the parts give no valid URL.
    using QueryItem = std::pair<std::string, std::string>;
    static std::optional<Url> fromComponents(std::string_view scheme, std::string_view host,
                                             std::string_view path,
                                             const std::vector<QueryItem>& queryItems);

private:
    Url(std::string whole, std::size_t schemeChars)
        : text(std::move(whole)), schemeLength(schemeChars) {}
    std::string text;
    std::size_t schemeLength = 0;
};
