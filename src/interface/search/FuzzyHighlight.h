#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The characters of text that a fuzzy query marks: each character of query
// (already lower-cased, not empty) takes the first following character of text
// whose lower-case form equals it. The positions count user-perceived
// characters of text, ascending. nullopt when some query character found no
// match: then nothing of the text is marked.
std::optional<std::vector<std::size_t>> fuzzyHighlight(std::string_view text,
                                                       std::string_view query);
