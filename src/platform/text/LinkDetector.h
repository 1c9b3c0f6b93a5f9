#pragma once

#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

// Finds links in a text: URLs with a scheme ("https://…", "mailto:…"),
// addresses starting "www." and e-mail addresses. A link ends at white space,
// at "<", ">" or a double quote, and loses trailing punctuation and unmatched
// closing brackets, as in running prose.
class LinkDetector {
public:
    // A byte range of the UTF-8 text.
    struct Range {
        std::size_t location = 0;
        std::size_t length = 0;
        bool operator==(const Range&) const = default;
    };

    // Every link of the text, in text order; links never overlap.
    static std::vector<Range> matches(std::string_view text);
    // Each link of the text in text order, until block answers false.
    static void enumerateMatches(std::string_view text, const std::function<bool(Range)>& block);
};
