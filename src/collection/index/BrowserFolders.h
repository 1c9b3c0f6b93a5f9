#pragma once

#include "collection/index/Bookmarks.h"

#include <string>
#include <vector>

// Where the browsers keep their profiles on this system, and where inside a
// profile its bookmarks lie. The only place that knows these folders, so
// another system swaps this table, not the discovery.
class BrowserFolders {
public:
    struct Entry {
        Bookmarks::Mark::Source browser;
        // The folder whose entries are the profiles.
        std::string folder;
        // The path inside one entry, component by component.
        std::vector<std::string> candidate;
    };

    // Chrome, Edge, Brave and Firefox, in that order (the order of the scan).
    // Computed at each call: the folders follow $XDG_CONFIG_HOME and $HOME.
    static std::vector<Entry> table();
};
