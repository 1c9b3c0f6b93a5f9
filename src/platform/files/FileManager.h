#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Files and folders, with the XDG base directories standing for the user's
// library folders.
class FileManager {
public:
    static std::string homeDirectory();
    // A leading "~" or "~/" becomes the home folder; anything else is unchanged.
    static std::string expandTilde(const std::string& path);
    // The application-support folder: $XDG_DATA_HOME, else ~/.local/share.
    static std::string applicationSupportDirectory();
    // $XDG_CONFIG_HOME, else ~/.config.
    static std::string configHomeDirectory();
    // $TMPDIR when set (and absolute), else /tmp.
    static std::string temporaryDirectory();
    static std::string appendPathComponent(const std::string& path, const std::string& component);
    static std::string appendPathExtension(const std::string& path, const std::string& extension);

    // Creates the folder and any missing parents; an existing folder is no
    // failure. On failure, error (when given) describes why.
    static bool createDirectory(const std::string& path, std::string* error = nullptr);
    // The names of all items directly inside a folder, hidden ones included, in
    // no defined order; nullopt when the folder cannot be read.
    static std::optional<std::vector<std::string>> contentsOfDirectory(const std::string& path);
    // True for an existing file or folder (links are followed).
    static bool fileExists(const std::string& path);
    static bool isDirectory(const std::string& path);
    static bool removeItem(const std::string& path);

    // The path that the chain of symbolic links at path ends at (which may not
    // exist yet); path itself when it is no link. A loop gives path.
    static std::string linkTarget(const std::string& path);

    // Replaces the file's contents whole: a reader sees the old or the new bytes.
    // A new file is readable by its owner only; a replaced one keeps its mode.
    static bool writeAtomically(const std::string& path, std::string_view bytes);
    // The bytes of a regular file, read as readRegularFile() does; nullopt
    // for anything else, a missing or unreadable file, or one over maxBytes.
    static std::optional<std::string> readData(const std::string& path,
                                               std::size_t maxBytes = SIZE_MAX);
    // The bytes of a regular file into out: 0, or the errno of the failure,
    // for callers that tell a missing file from one that cannot be read.
    // Made for outside input: the open never blocks (a FIFO is refused, not
    // waited on), anything but a regular file gives EISDIR, a file larger than
    // maxBytes gives EFBIG, a link gives ELOOP unless followLinks, and reading
    // stops at the size seen at open, so a file that keeps growing cannot keep
    // the reader busy. Memory that cannot be had gives ENOMEM.
    static int readRegularFile(const std::string& path, std::string& out,
                               std::size_t maxBytes = SIZE_MAX, bool followLinks = true);
    // The file's text as UTF-8, its encoding detected: a UTF-8, UTF-16 or
    // UTF-32 byte-order mark, else UTF-8 when the bytes are valid UTF-8.
    // nullopt when the file cannot be read (as readData()) or fits no encoding.
    static std::optional<std::string> readText(const std::string& path,
                                               std::size_t maxBytes = SIZE_MAX);
    // Copies a regular file, opened as readRegularFile() opens it, up to the
    // size seen at the open, into a new file at to (never replacing one):
    // 0, or the errno of the failure, which leaves no file at to.
    static int copyRegularFile(const std::string& from, const std::string& to,
                               std::size_t maxBytes);
    // Writes bytes into a new file at path, readable by its owner only, never
    // replacing anything there: 0, or the errno of the failure (EEXIST when
    // path is taken), which leaves no file behind.
    static int writeNewFile(const std::string& path, std::string_view bytes);
    // A new folder under temporaryDirectory() that only this user can enter.
    static std::optional<std::string> makeTemporaryDirectory();
};
