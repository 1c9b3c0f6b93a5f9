#pragma once

#include <string>
#include <utility>
#include <vector>

// Writes (title, URL) marks where a refresh reads them: the first 200,000 as
// lines of the custom bookmarks file at customPath (which holds 64 MiB), the
// rest in Firefox profiles of 200,000 each under home/.mozilla/firefox/,
// listing Firefox's marks (the standard settings) when there are any. The
// index has to look for browser profiles again before its refresh.
void writeMarkFiles(const std::vector<std::pair<std::string, std::string>>& marks,
                    const std::string& customPath, const std::string& home);
