/*
 * Finds which application opens a URL by reading the XDG mimeapps.list files, desktop entries and
 * mimeinfo.cache. Each answer is kept per MIME type together with stamps of every file consulted,
 * and is worked out again when any stamp differs. Icons are cached per path and size against the
 * path's own stamp. An icon comes from a desktop entry's Icon key or from the file's MIME type,
 * found through the theme or as an image file, and is returned as PNG bytes. Opening itself goes
 * to QDesktopServices.
 */
#include "platform/desktop/Workspace.h"

#include "platform/desktop/ReduceMotion.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QMimeDatabase>
#include <QPixmap>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Groups of key=value lines, as desktop entries and mimeapps.list files hold them.
using KeyFile = std::map<std::string, std::map<std::string, std::string>>;

// A line of only spaces, tabs or CRs becomes empty.
std::string trimmed(const std::string& text) {
    auto begin = text.find_first_not_of(" \t\r");
    if (begin == std::string::npos)
        return {};
    auto end = text.find_last_not_of(" \t\r");
    return text.substr(begin, end - begin + 1);
}

// A missing or unreadable file yields an empty map. A group header is a trimmed line starting with
// "[" and ending with "]". Keys before any header, and lines without "=", are ignored.
KeyFile readKeyFile(const fs::path& path) {
    KeyFile groups;
    std::ifstream in(path);
    std::string line, group;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            group = line.substr(1, line.size() - 2);
            continue;
        }
        auto eq = line.find('=');
        if (eq == std::string::npos || group.empty())
            continue;
        // The first value of a key in a group wins, as in the desktop entry rules.
        groups[group].emplace(trimmed(line.substr(0, eq)), trimmed(line.substr(eq + 1)));
    }
    return groups;
}

// Empty pieces are dropped: "a;;b;" gives {"a", "b"}.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::string piece;
    std::istringstream in(text);
    while (std::getline(in, piece, separator))
        if (!piece.empty())
            pieces.push_back(piece);
    return pieces;
}

// An unset or empty variable both give the fallback, as the XDG rules treat them alike.
std::string environment(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string homeFolder() {
    return environment("HOME", "/");
}

fs::path configHome() {
    return environment("XDG_CONFIG_HOME", homeFolder() + "/.config");
}
fs::path dataHome() {
    return environment("XDG_DATA_HOME", homeFolder() + "/.local/share");
}
std::vector<std::string> configDirs() {
    return split(environment("XDG_CONFIG_DIRS", "/etc/xdg"), ':');
}
std::vector<std::string> dataDirs() {
    return split(environment("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':');
}

// The folders of desktop entries, most important first.
std::vector<fs::path> applicationFolders() {
    // The user's data home comes before the system data folders.
    std::vector<fs::path> folders{dataHome() / "applications"};
    for (const auto& dir : dataDirs())
        folders.push_back(fs::path(dir) / "applications");
    return folders;
}

// The mimeapps.list files in the order of precedence, desktop-specific ones first.
std::vector<fs::path> mimeappsLists() {
    // Desktop names are lowercased: XDG_CURRENT_DESKTOP="KDE:Plasma" gives kde-mimeapps.list and
    // plasma-mimeapps.list.
    std::vector<std::string> desktops;
    for (auto& name : split(environment("XDG_CURRENT_DESKTOP", ""), ':')) {
        for (auto& c : name)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        desktops.push_back(name);
    }
    // The order is config home, then config dirs, then the applications folders. Within each
    // folder the desktop-specific lists come before the plain one, e.g.
    // ~/.config/kde-mimeapps.list, then ~/.config/mimeapps.list, then /etc/xdg/kde-mimeapps.list.
    std::vector<fs::path> folders{configHome()};
    for (const auto& dir : configDirs())
        folders.emplace_back(dir);
    for (const auto& folder : applicationFolders())
        folders.push_back(folder);
    std::vector<fs::path> lists;
    for (const auto& folder : folders) {
        for (const auto& desktop : desktops)
            lists.push_back(folder / (desktop + "-mimeapps.list"));
        lists.push_back(folder / "mimeapps.list");
    }
    return lists;
}

// The installed desktop entry of a desktop file id; "a-b.desktop" may also lie
// at "a/b.desktop" below an applications folder.
std::optional<fs::path> desktopEntry(const std::string& id) {
    // Ids with "/" or ".." are refused, so a lookup cannot leave an applications folder.
    if (id.empty() || id.find('/') != std::string::npos || id.find("..") != std::string::npos)
        return std::nullopt;
    for (const auto& folder : applicationFolders()) {
        std::error_code ec;
        if (fs::is_regular_file(folder / id, ec))
            return folder / id;
        // Each dash is tried alone. "org-app-x.desktop" tries "org/app-x.desktop" and then
        // "org-app/x.desktop". The first folder holding any form wins.
        for (auto dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
            std::string nested = id;
            nested[dash] = '/';
            if (fs::is_regular_file(folder / nested, ec))
                return folder / nested;
        }
    }
    return std::nullopt;
}

// For "a.desktop;b.desktop" with only b installed, b's entry is returned.
std::optional<fs::path> firstInstalled(const std::string& ids) {
    for (const auto& id : split(ids, ';'))
        if (auto entry = desktopEntry(trimmed(id)))
            return entry;
    return std::nullopt;
}

// The files whose contents decide the application of a MIME type: the
// mimeapps.list files, the applications folders (entries come and go) and
// their mimeinfo.cache files.
std::vector<fs::path> filesDecidingApplications() {
    // Folders are stamped as well: adding or removing an entry changes a folder's modification
    // time, though its size stamp stays 0.
    std::vector<fs::path> files = mimeappsLists();
    for (const auto& folder : applicationFolders()) {
        files.push_back(folder);
        files.push_back(folder / "mimeinfo.cache");
    }
    return files;
}

std::optional<fs::path> applicationFor(const std::string& mimeType) {
    auto lists = mimeappsLists();
    std::vector<KeyFile> files;
    for (const auto& list : lists)
        files.push_back(readKeyFile(list));
    // "Default Applications" is searched in every file before any "Added Associations". A default
    // in a lower-precedence file therefore beats an addition in a higher one.
    for (const char* group : {"Default Applications", "Added Associations"}) {
        for (const auto& file : files) {
            auto found = file.find(group);
            if (found == file.end())
                continue;
            auto ids = found->second.find(mimeType);
            if (ids == found->second.end())
                continue;
            if (auto entry = firstInstalled(ids->second))
                return entry;
        }
    }
    // Applications that merely declare the type, as update-desktop-database lists them.
    for (const auto& folder : applicationFolders()) {
        auto cache = readKeyFile(folder / "mimeinfo.cache");
        auto found = cache.find("MIME Cache");
        if (found == cache.end())
            continue;
        auto ids = found->second.find(mimeType);
        if (ids != found->second.end())
            if (auto entry = firstInstalled(ids->second))
                return entry;
    }
    return std::nullopt;
}

// A null image or a failed encode gives nullopt.
std::optional<Value::Data> pngOf(const QImage& image) {
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return std::nullopt;
    return Value::Data(bytes.begin(), bytes.end());
}

} // namespace

// Built on first use and kept for the life of the process.
Workspace& Workspace::shared() {
    static Workspace workspace;
    return workspace;
}

bool Workspace::openURL(const std::string& absoluteURL) {
    // StrictMode rejects malformed text; a missing scheme means a relative URL, which cannot be
    // opened.
    QUrl url(QString::fromStdString(absoluteURL), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    return QDesktopServices::openUrl(url);
}

std::optional<std::string>
Workspace::urlForApplicationToOpenURL(const std::string& absoluteURL) const {
    QUrl url(QString::fromStdString(absoluteURL), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    std::string mimeType;
    // A local file's type comes from the MIME database; any other URL maps to a scheme handler
    // type such as "x-scheme-handler/https".
    if (url.isLocalFile())
        mimeType = QMimeDatabase().mimeTypeForFile(url.toLocalFile()).name().toStdString();
    else
        mimeType = "x-scheme-handler/" + url.scheme().toLower().toStdString();
    // Stamps are taken on every call, so a cached answer is only trusted when they all match.
    std::vector<FileStamp> stamps;
    for (const auto& file : filesDecidingApplications())
        stamps.push_back(stampOf(file.string()));
    auto cached = applications.find(mimeType);
    // The found entry's own file is checked too. If it is deleted or edited, its stamp changes and
    // the answer is worked out again.
    if (cached == applications.end() || cached->second.files != stamps ||
        !unchanged(cached->second.entryFile)) {
        Answer answer;
        answer.files = std::move(stamps);
        if (auto entry = applicationFor(mimeType)) {
            answer.entry = entry->string();
            // When nothing is found, entryFile stays empty, and unchanged() of an empty list is
            // true.
            answer.entryFile.push_back(stampOf(*answer.entry));
        }
        cached = applications.insert_or_assign(mimeType, std::move(answer)).first;
    }
    return cached->second.entry;
}

// A missing path keeps modified at -1 and size 0. A present path whose time cannot be read gets 0,
// so the two cases stay distinct. Size is taken only for regular files.
Workspace::FileStamp Workspace::stampOf(const std::string& path) {
    FileStamp stamp{path};
    std::error_code ec;
    const auto status = fs::status(path, ec);
    if (ec || !fs::exists(status))
        return stamp;
    const auto time = fs::last_write_time(path, ec);
    // The count is in ticks of the filesystem clock; it is only compared, never converted.
    stamp.modified = ec ? 0 : time.time_since_epoch().count();
    if (fs::is_regular_file(status))
        stamp.size = fs::file_size(path, ec);
    return stamp;
}

bool Workspace::unchanged(const std::vector<FileStamp>& stamps) {
    for (const FileStamp& stamp : stamps)
        if (stampOf(stamp.path) != stamp)
            return false;
    return true;
}

std::optional<Value::Data> Workspace::iconForFile(const std::string& path, int pixelSize) const {
    // Each pixel size of the same path is cached on its own.
    const auto key = std::make_pair(path, pixelSize);
    const FileStamp stamp = stampOf(path);
    auto cached = icons.find(key);
    // The stamp is of the path itself, so editing a desktop entry's Icon line invalidates its
    // cached icon.
    if (cached != icons.end() && cached->second.file == stamp)
        return cached->second.png;
    auto png = loadIcon(path, pixelSize);
    icons.insert_or_assign(key, Icon{stamp, png});
    return png;
}

std::optional<Value::Data> Workspace::loadIcon(const std::string& path, int pixelSize) {
    QString iconName;
    // A desktop entry without an Icon key gets the generic executable icon.
    if (fs::path(path).extension() == ".desktop") {
        auto entry = readKeyFile(path);
        auto group = entry.find("Desktop Entry");
        if (group != entry.end()) {
            auto icon = group->second.find("Icon");
            if (icon != group->second.end())
                iconName = QString::fromStdString(icon->second);
        }
        if (iconName.isEmpty())
            iconName = QStringLiteral("application-x-executable");
    } else {
        // A non-desktop path that does not exist gives nullopt; otherwise the icon of its MIME
        // type is used.
        QFileInfo info(QString::fromStdString(path));
        if (!info.exists())
            return std::nullopt;
        iconName = QMimeDatabase().mimeTypeForFile(info).iconName();
    }
    QSize size(pixelSize, pixelSize);
    // An absolute Icon value names an image file. It is scaled to fit, keeping its shape: a 64×32
    // image at size 32 becomes 32×16.
    if (QFileInfo(iconName).isAbsolute()) {
        QImage image(iconName);
        if (image.isNull())
            return std::nullopt;
        return pngOf(image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    QIcon icon = QIcon::fromTheme(iconName);
    if (icon.isNull())
        return std::nullopt;
    return pngOf(icon.pixmap(size).toImage());
}

bool Workspace::accessibilityDisplayShouldReduceMotion() const {
    return ReduceMotion::isOn();
}
