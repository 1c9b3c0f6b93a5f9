/*
 * Builds a throwaway home under a root folder for one run of the program. It creates the folders
 * and seeds a Chrome bookmarks file, a Firefox profile, a custom bookmarks text and an empty
 * settings property list. environment() then points the program at these folders through HOME, the
 * XDG variables and its own variables. The constructor must run before the other members, since it
 * makes the folders they write into. setSettings and writeChromeMarks each replace a whole file,
 * and opened() reads back, line by line, the log named in QM_XDG_OPEN_LOG.
 */
#include "e2e/AppHome.h"

#include "support/TestSupport.h"

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Wraps text in double quotes, escaping only double quotes and backslashes; for example a"b
// becomes "a\"b".
std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

} // namespace

// An empty cloudFolder gives the home its own root/cloud, while homes built with the same
// cloudFolder share one.
AppHome::AppHome(const std::string& rootFolder, const std::string& cloudFolder)
    : root(rootFolder), home(root + "/home"), config(root + "/home/.config"),
      data(root + "/home/.local/share"), runtime(root + "/runtime"),
      cloud(cloudFolder.empty() ? root + "/cloud" : cloudFolder), openerLog(root + "/opened.log") {
    for (const std::string& folder : {home, config, data, runtime, cloud})
        fs::create_directories(folder);
    // Narrows the runtime folder to owner-only access (0700), as the XDG runtime folder is
    // expected to be.
    fs::permissions(runtime, fs::perms::owner_all);
    // The known target comes first on the bookmark bar, so the search for it finds it as mark id
    // 10.
    writeChromeMarks({{chromeTitle, chromeUrl}, {"Chrome news", "https://news.example/"}});
    const std::string firefox = home + "/.mozilla/firefox/e2e.default";
    fs::create_directories(firefox + "/weave");
    // copy_file throws when the target exists, so a second AppHome over the same root fails here.
    fs::copy_file(TestSupport::fixture("firefox/weave/bookmarks.sqlite"),
                  firefox + "/weave/bookmarks.sqlite");
    // Marks the profile folder as relative to profiles.ini, so the bookmarks copied above are
    // reached through it.
    TestSupport::writeFile(home + "/.mozilla/firefox/profiles.ini",
                           "[Profile0]\nName=default\nIsRelative=1\nPath=e2e.default\n");
    writeCustomText("Custom start,https://custom.example/start\n");
    // Writes a property list with an empty dict, so the program starts with no settings.
    setSettings("");
}

void AppHome::setSettings(const std::string& plistEntries) {
    TestSupport::writeFile(settingsPath(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                           "<plist version=\"1.0\">\n<dict>\n" +
                                               plistEntries + "</dict>\n</plist>\n");
}

std::string AppHome::settingsPath() const {
    return config + "/com.pebblewright.Quillmote.plist";
}

void AppHome::writeCustomText(const std::string& text) {
    TestSupport::writeFile(data + "/com.pebblewright.Quillmote/text.txt", text);
}

std::string AppHome::customText() const {
    return TestSupport::readFile(data + "/com.pebblewright.Quillmote/text.txt");
}

void AppHome::writeChromeMarks(const std::vector<std::pair<std::string, std::string>>& marks) {
    std::string children;
    // Mark ids start at 10 to stay clear of the folder ids 1 to 3; two marks get "10" and "11".
    int id = 10;
    for (const auto& [title, url] : marks) {
        if (!children.empty())
            children += ",";
        children += "{\"id\":\"" + std::to_string(id++) + "\",\"name\":" + jsonString(title) +
                    ",\"type\":\"url\",\"url\":" + jsonString(url) + "}";
    }
    TestSupport::writeFile(
        config + "/google-chrome/Default/Bookmarks",
        "{\"roots\":{\"bookmark_bar\":{\"children\":[" + children +
            "],\"id\":\"1\",\"name\":\"Bookmarks bar\",\"type\":\"folder\"},"
            "\"other\":{\"children\":[],\"id\":\"2\",\"name\":\"Other bookmarks\","
            "\"type\":\"folder\"},\"synced\":{\"children\":[],\"id\":\"3\",\"name\":"
            "\"Mobile bookmarks\",\"type\":\"folder\"}},\"version\":1}\n");
}

QProcessEnvironment AppHome::environment(const QString& display) const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", QString::fromStdString(home));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config));
    environment.insert("XDG_DATA_HOME", QString::fromStdString(data));
    // The cache and state folders are not created here, only named.
    environment.insert("XDG_CACHE_HOME", QString::fromStdString(root + "/cache"));
    environment.insert("XDG_STATE_HOME", QString::fromStdString(root + "/state"));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    environment.insert("QUILLMOTE_CLOUD_DIR", QString::fromStdString(cloud));
    environment.insert("QM_XDG_OPEN_LOG", QString::fromStdString(openerLog));
    // Puts the fixture bin folder first so its programs win over the system's, falling back to
    // /usr/bin:/bin when PATH is unset.
    environment.insert("PATH", QString::fromStdString(TestSupport::fixture("bin")) + ":" +
                                   environment.value("PATH", "/usr/bin:/bin"));
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    // No session bus: the tray icon docks in the X tray, as on a plain X desktop.
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    return environment;
}

std::vector<std::string> AppHome::opened() const {
    std::vector<std::string> lines;
    // Each line of the log is one entry, kept in the order it was written.
    std::istringstream in(TestSupport::readFile(openerLog));
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}
