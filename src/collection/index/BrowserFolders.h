#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Where the browsers keep their profiles on this system, and where inside a
// profile its bookmarks lie. The source table names these folders, so
// another system swaps these, not the discovery.
class BrowserFolders {
public:
    struct Folder {
        // The folder whose entries are the profiles.
        std::string folder;
        // The path inside one entry, component by component.
        std::vector<std::string> candidate;
        // The folder's "profiles.ini" lists more profiles (Firefox): each
        // one's "Path", relative to the folder or absolute.
        bool listsProfiles = false;
    };

    // A Chromium browser's profiles, as installed by the distribution (the
    // folder under $XDG_CONFIG_HOME, default ~/.config), then as a Flatpak
    // (under ~/.var/app/<flatpakId>/config). Computed at each call.
    static std::vector<Folder> chromium(const std::string& configFolder,
                                        const std::string& flatpakId);
    // Firefox's profiles, which stay in ~/.mozilla whatever $XDG_CONFIG_HOME
    // says: as installed by the distribution, as a Snap, as a Flatpak.
    static std::vector<Folder> firefox();

    // The profile folders that a "profiles.ini" names, in file order: the
    // "Path" of each [Profile…] section, under folder unless its
    // "IsRelative" is 0.
    static std::vector<std::string> profilesInIni(std::string_view ini, const std::string& folder);
    // A larger "profiles.ini" is not read.
    static constexpr std::size_t maxProfilesIniBytes = std::size_t(1) << 20;
};
