/*
 * Walks text one user-perceived character at a time, matching the query's characters in order, and
 * collects the positions of the matches.
 */
#include "interface/search/FuzzyHighlight.h"

#include "platform/text/Text.h"

#include <string>

std::optional<std::vector<std::size_t>> fuzzyHighlight(std::string_view text,
                                                       std::string_view query) {
    const std::vector<std::string> wanted = Text::characters(query);
    std::vector<std::size_t> marked;
    std::size_t cursor = 0;
    std::size_t position = 0;
    const std::vector<std::size_t> bounds = Text::characterBoundaries(text);
    // Stops once every query character is matched: for "Hello" and "hl", H at 0 and l at 2 give
    // {0, 2}. Only the text side is lower-cased, and an empty query gives an empty list, not
    // nullopt.
    for (std::size_t i = 0; i + 1 < bounds.size() && cursor < wanted.size(); ++i, ++position) {
        const std::string_view character = text.substr(bounds[i], bounds[i + 1] - bounds[i]);
        if (Text::equal(Text::lower(character), wanted[cursor])) {
            marked.push_back(position);
            ++cursor;
        }
    }
    if (cursor < wanted.size())
        return std::nullopt;
    return marked;
}
