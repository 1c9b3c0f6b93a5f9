#pragma once

#include "platform/files/Value.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The desktop's handlers for URLs: open a URL with the application the user
// chose for its scheme (or, for a file, its type), tell which application that
// is, and give an application's icon. Defaults follow the freedesktop.org
// "mimeapps.list" rules in the XDG folders of the moment. Main thread only.
class Workspace {
public:
    static Workspace& shared();

    // Hands the URL (its absolute text) to the desktop's default handler. The
    // answer says whether a handler was started, not whether it succeeded;
    // without a desktop (the offscreen platform) nothing opens and it is false.
    bool openURL(const std::string& absoluteURL);

    // The path of the desktop entry (".desktop" file) of the application that
    // would open the URL; nullopt when the text is no URL or nothing is
    // registered for its scheme or file type.
    std::optional<std::string> urlForApplicationToOpenURL(const std::string& absoluteURL) const;

    // The icon of the file at path as PNG bytes: for a desktop entry the
    // application's own icon, for any other file the icon of its type;
    // nullopt when the icon theme has none.
    std::optional<Value::Data> iconForFile(const std::string& path, int pixelSize = 32) const;

    // Whether the user asked the desktop to reduce motion, as of this moment.
    bool accessibilityDisplayShouldReduceMotion() const;

private:
    // What a file looked like when an answer was worked out from it (or
    // that it was missing): an answer stands while every such stamp does.
    struct FileStamp {
        std::string path;
        std::int64_t modified = -1;
        std::uintmax_t size = 0;
        bool operator==(const FileStamp&) const = default;
    };
    static FileStamp stampOf(const std::string& path);
    static std::optional<Value::Data> loadIcon(const std::string& path, int pixelSize);
    static bool unchanged(const std::vector<FileStamp>& stamps);

    struct Answer {
        std::vector<FileStamp> files;
        std::optional<std::string> entry;
        std::vector<FileStamp> entryFile; // the entry's own file, when found
    };
    // By MIME type: reading mimeapps.list, the desktop entries and
    // mimeinfo.cache again for every row painted is far too slow.
    mutable std::map<std::string, Answer> applications;
    struct Icon {
        FileStamp file;
        std::optional<Value::Data> png;
    };
    mutable std::map<std::pair<std::string, int>, Icon> icons;
};
