#include "collection/index/BrowserFolders.h"

#include "platform/files/FileManager.h"
#include "platform/text/Text.h"

std::vector<BrowserFolders::Entry> BrowserFolders::table() {
    using Source = Bookmarks::Mark::Source;
    // The Chromium browsers follow $XDG_CONFIG_HOME (default ~/.config);
    // Firefox keeps its profiles in ~/.mozilla whatever that says. Flatpaks
    // keep their configuration under ~/.var/app/<app id>/config, the Snap of
    // Firefox under ~/snap/firefox/common.
    const std::string config = FileManager::configHomeDirectory();
    const std::string home = FileManager::homeDirectory();
    auto in = [](const std::string& folder, const char* path) {
        return FileManager::appendPathComponent(folder, path);
    };
    const std::vector<std::string> bookmarks = {"Bookmarks"};
    const std::vector<std::string> firefox = {"weave", "bookmarks.sqlite"};
    return {
        {Source::Chrome, in(config, "google-chrome/"), bookmarks},
        {Source::Chrome, in(home, ".var/app/com.google.Chrome/config/google-chrome/"), bookmarks},
        {Source::Edge, in(config, "microsoft-edge/"), bookmarks},
        {Source::Edge, in(home, ".var/app/com.microsoft.Edge/config/microsoft-edge/"), bookmarks},
        {Source::Brave, in(config, "BraveSoftware/Brave-Browser/"), bookmarks},
        {Source::Brave, in(home, ".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser/"),
         bookmarks},
        {Source::Firefox, in(home, ".mozilla/firefox/"), firefox, true},
        {Source::Firefox, in(home, "snap/firefox/common/.mozilla/firefox/"), firefox, true},
        {Source::Firefox, in(home, ".var/app/org.mozilla.firefox/.mozilla/firefox/"), firefox,
         true},
    };
}

std::vector<std::string> BrowserFolders::profilesInIni(std::string_view ini,
                                                       const std::string& folder) {
    std::vector<std::string> out;
    bool inProfile = false;
    std::string profile;
    bool relative = true;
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
        start = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[') {
            endSection();
            inProfile = line.rfind("[Profile", 0) == 0 && line.back() == ']';
            continue;
        }
        std::size_t equals = line.find('=');
        if (!inProfile || equals == std::string::npos)
            continue;
        std::string key = Text::trimmed(std::string_view(line).substr(0, equals));
        std::string value = Text::trimmed(std::string_view(line).substr(equals + 1));
        if (key == "Path")
            profile = value;
        else if (key == "IsRelative")
            relative = value != "0";
    }
    endSection();
    return out;
}
