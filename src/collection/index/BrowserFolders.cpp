#include "collection/index/BrowserFolders.h"

#include "platform/files/FileManager.h"

std::vector<BrowserFolders::Entry> BrowserFolders::table() {
    using Source = Bookmarks::Mark::Source;
    // The Chromium browsers follow $XDG_CONFIG_HOME (default ~/.config);
    // Firefox keeps its profiles in ~/.mozilla whatever that says.
    const std::string config = FileManager::configHomeDirectory();
    const std::string home = FileManager::homeDirectory();
    return {
        {Source::Chrome, FileManager::appendPathComponent(config, "google-chrome/"), {"Bookmarks"}},
        {Source::Edge, FileManager::appendPathComponent(config, "microsoft-edge/"), {"Bookmarks"}},
        {Source::Brave,
         FileManager::appendPathComponent(config, "BraveSoftware/Brave-Browser/"),
         {"Bookmarks"}},
        {Source::Firefox,
         FileManager::appendPathComponent(home, ".mozilla/firefox/"),
         {"weave", "bookmarks.sqlite"}},
    };
}
