#pragma once

#include "collection/index/Bookmarks.h"

#include <cstddef>
#include <string>
#include <string_view>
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
        // The folder's "profiles.ini" lists more profiles (Firefox): each
        // one's "Path", relative to the folder or absolute.
        bool listsProfiles = false;
    };

    // Chrome, Edge, Brave and Firefox, in that order (the order of the scan),
    // each as installed by the distribution, then as a Snap or Flatpak.
    // Computed at each call: the folders follow $XDG_CONFIG_HOME and $HOME.
    static std::vector<Entry> table();

    // The profile folders that a "profiles.ini" names, in file order: the
    // "Path" of each [Profile…] section, under folder unless its
    // "IsRelative" is 0.
    static std::vector<std::string> profilesInIni(std::string_view ini, const std::string& folder);
    // A larger "profiles.ini" is not read.
    static constexpr std::size_t maxProfilesIniBytes = std::size_t(1) << 20;
};
