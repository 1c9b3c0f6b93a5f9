#pragma once

#include <QProcessEnvironment>

#include <string>
#include <vector>

// A person's home for one run of the real program: a Chrome profile and a
// Firefox profile with known bookmarks, a custom bookmarks file, settings,
// a cloud folder (shared when given), a private runtime folder, and a
// stand-in for the desktop's opener that records what it is handed.
class AppHome {
public:
    // A Chrome bookmark each home holds: the search for "quillmote e2e" finds it alone.
    static constexpr const char* chromeTitle = "Quillmote e2e target";
    static constexpr const char* chromeUrl = "https://e2e.example/target";

    explicit AppHome(const std::string& root, const std::string& cloudFolder = {});

    // Adds settings to the settings file before the program starts, as an
    // XML property list's <key>…</key><value/> pairs.
    void setSettings(const std::string& plistEntries);
    void writeCustomText(const std::string& text);
    std::string customText() const;

    // Chrome bookmarks, one (title, URL) a mark, replacing the profile's file.
    void writeChromeMarks(const std::vector<std::pair<std::string, std::string>>& marks);

    // The environment the program runs in, on the given X display.
    QProcessEnvironment environment(const QString& display) const;
    // The URLs handed to the opener so far.
    std::vector<std::string> opened() const;
    std::string settingsPath() const;

    std::string root, home, config, data, runtime, cloud;

private:
    std::string openerLog;
};
