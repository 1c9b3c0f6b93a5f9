#pragma once

#include "collection/index/Bookmarks.h"

#include <cstddef>
#include <random>
#include <string>
#include <vector>

// Bookmarks like a user's, as bench/browser_formats.py makes them for the
// browser files: a title and URL line of about 141 bytes on average, titles
// of 4 to 10 words, about 30% of them not ASCII (accented Latin, Cyrillic,
// CJK, Arabic, or an emoji in an English title), most with the site's name
// after them, and URLs of the shapes the sites use (percent-encoded words
// included). Titles hold no comma or line break, so they fit a custom
// bookmarks line as they are.
std::string realisticTitle(std::mt19937& rng, std::size_t n);
// A URL unique by n.
std::string realisticUrl(std::mt19937& rng, std::size_t n);

// N marks of realisticTitle and realisticUrl from mixed sources, one in
// twenty a copy of an earlier one from another source (to fold).
std::vector<Mark> generateMarks(std::size_t n, std::mt19937& rng);
