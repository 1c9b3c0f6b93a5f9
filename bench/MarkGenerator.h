#pragma once

#include "collection/index/Bookmarks.h"

#include <random>
#include <vector>

// N marks with titles of two to six words, URLs of a host and a path, about
// one in ten with non-ASCII text, one in twenty a copy of an earlier one from
// another source (to fold).
std::vector<Bookmarks::Mark> generateMarks(std::size_t n, std::mt19937& rng);
