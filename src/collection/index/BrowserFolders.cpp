/*
 * Builds the lists of folders where Chromium browsers and Firefox keep their profiles, and reads
 * the profile paths that a Firefox "profiles.ini" names. Every path is computed from the home and
 * config directories at each call. Nothing is cached.
 */
#include "collection/index/BrowserFolders.h"

#include "platform/files/FileManager.h"
#include "platform/text/Text.h"

std::vector<BrowserFolders::Folder> BrowserFolders::chromium(const std::string& configFolder,
                                                             const std::string& flatpakId) {
    // For flatpakId "<id>" and configFolder "<name>", the Flatpak folder is
    // ~/.var/app/<id>/config/<name>.
    const std::string flatpak = ".var/app/" + flatpakId + "/config/" + configFolder;
    return {
        {FileManager::appendPathComponent(FileManager::configHomeDirectory(), configFolder),
         {"Bookmarks"}},
        {FileManager::appendPathComponent(FileManager::homeDirectory(), flatpak), {"Bookmarks"}},
    };
}

std::vector<BrowserFolders::Folder> BrowserFolders::firefox() {
    const std::string home = FileManager::homeDirectory();
    // Inside each Firefox profile the bookmarks are looked for at weave/bookmarks.sqlite. All
    // three folders are marked as listing further profiles in their profiles.ini.
    const std::vector<std::string> candidate = {"weave", "bookmarks.sqlite"};
    std::vector<Folder> out;
    for (const char* folder : {".mozilla/firefox/", "snap/firefox/common/.mozilla/firefox/",
                               ".var/app/org.mozilla.firefox/.mozilla/firefox/"})
        out.push_back({FileManager::appendPathComponent(home, folder), candidate, true});
    return out;
}

std::vector<std::string> BrowserFolders::profilesInIni(std::string_view ini,
                                                       const std::string& folder) {
    std::vector<std::string> out;
    bool inProfile = false;
    std::string profile;
    bool relative = true;
    // Closes the section being read. Only a profile section with a non-empty Path adds an entry.
    // Path and IsRelative are reset, so every section starts as relative with no path.
    auto endSection = [&] {
        if (inProfile && !profile.empty())
            out.push_back(relative ? FileManager::appendPathComponent(folder, profile) : profile);
        profile.clear();
        relative = true;
    };
    std::size_t start = 0;
    while (start < ini.size()) {
        std::size_t end = ini.find('\n', start);
        if (end == std::string_view::npos)
            end = ini.size();
        std::string line = Text::trimmed(ini.substr(start, end - start));
        // Moves past the newline. After the last line, start exceeds the size and the loop ends.
        start = end + 1;
        // Blank lines and lines starting with ';' or '#' are comments and are skipped.
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            endSection();
            // rfind with position 0 tests for a prefix: "[Profile0]" opens a profile section,
            // "[General]" or "[Install…]" do not, and a header without a closing ']' does not
            // either.
            inProfile = line.rfind("[Profile", 0) == 0 && line.back() == ']';
            continue;
        }
        std::size_t equals = line.find('=');
        // Lines outside a profile section, and lines without '=', are ignored. The key is the text
        // before the first '='.
        if (!inProfile || equals == std::string::npos)
            continue;
        std::string key = Text::trimmed(std::string_view(line).substr(0, equals));
        std::string value = Text::trimmed(std::string_view(line).substr(equals + 1));
        if (key == "Path")
            profile = value;
        else if (key == "IsRelative")
            relative = value != "0";
    }
    // The last section has no header after it to close it, so it is closed here.
    endSection();
    return out;
}
