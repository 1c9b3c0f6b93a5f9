/*
 * Path and file helpers built on POSIX calls and std::filesystem: the user's folders, joining
 * paths, and reading, writing and copying files. Reads and copies go through openRegular, which
 * refuses anything but a regular file within a size bound and never blocks on opening. Writes
 * either replace a file through a temporary file and a rename, or create a file that must not
 * exist yet; both remove a half-written file when they fail. Functions returning int give 0 on
 * success or an errno value.
 */
#include "platform/files/FileManager.h"

#include "platform/text/TextDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <new>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A variable that is unset or relative, including an empty one, gives the fallback.
std::string envOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // XDG says relative values are to be ignored.
    if (value && value[0] == '/')
        return value;
    return fallback;
}

// write may take fewer bytes than asked, so this loops until all are written, retrying after a
// signal; on failure, errno is left as write set it.
bool writeAll(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

std::string FileManager::homeDirectory() {
    // HOME comes first, and an empty HOME counts as unset.
    if (const char* home = std::getenv("HOME"); home && home[0])
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/";
}

// Only "~" and "~/…" are expanded; "~name/x" comes back unchanged.
std::string FileManager::expandTilde(const std::string& path) {
    if (path == "~")
        return homeDirectory();
    if (path.rfind("~/", 0) == 0)
        return appendPathComponent(homeDirectory(), path.substr(2));
    return path;
}

std::string FileManager::applicationSupportDirectory() {
    return envOr("XDG_DATA_HOME", homeDirectory() + "/.local/share");
}

std::string FileManager::configHomeDirectory() {
    return envOr("XDG_CONFIG_HOME", homeDirectory() + "/.config");
}

std::string FileManager::temporaryDirectory() {
    return envOr("TMPDIR", "/tmp");
}

// ("/a", "b") and ("/a/", "b") both give "/a/b"; an empty path gives the component alone.
std::string FileManager::appendPathComponent(const std::string& path,
                                             const std::string& component) {
    if (path.empty())
        return component;
    if (path.back() == '/')
        return path + component;
    return path + "/" + component;
}

std::string FileManager::appendPathExtension(const std::string& path,
                                             const std::string& extension) {
    // An existing extension is kept: "a.txt" with "bak" gives "a.txt.bak".
    return path + "." + extension;
}

bool FileManager::createDirectory(const std::string& path, std::string* error) {
    std::error_code ec;
    fs::create_directories(path, ec);
    // Success means a folder is at the path afterwards, whatever create_directories reported; when
    // there is no error code, the message says a file is in the way.
    if (!ec || (ec == std::errc::file_exists && isDirectory(path))) {
        if (isDirectory(path))
            return true;
    }
    if (isDirectory(path))
        return true;
    if (error)
        *error = "The folder \"" + path + "\" could not be created: " +
                 (ec ? ec.message() : std::string("a file is in the way"));
    return false;
}

std::optional<std::vector<std::string>> FileManager::contentsOfDirectory(const std::string& path) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    // A missing or unreadable folder gives nullopt, and an empty folder gives an empty list.
    if (ec)
        return std::nullopt;
    std::vector<std::string> names;
    for (const auto& entry : it)
        names.push_back(entry.path().filename().string());
    return names;
}

bool FileManager::fileExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool FileManager::isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileManager::removeItem(const std::string& path) {
    std::error_code ec;
    // A path that does not exist removes nothing and gives false.
    return fs::remove_all(path, ec) > 0 && !ec;
}

std::string FileManager::linkTarget(const std::string& path) {
    std::string current = path;
    // Follows up to 40 links; a relative target is resolved against the link's folder, so "/a/l"
    // pointing to "../b" gives "/b". A longer chain gives back the path passed in.
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(current, ec)) || ec)
            return current;
        fs::path target = fs::read_symlink(current, ec);
        if (ec)
            return current;
        current = (target.is_absolute() ? target : fs::path(current).parent_path() / target)
                      .lexically_normal()
                      .string();
    }
    return path;
}

bool FileManager::writeAtomically(const std::string& path, std::string_view bytes) {
    std::string dir = fs::path(path).parent_path().string();
    if (dir.empty())
        dir = ".";
    // The temporary file sits in the same folder, so the rename stays on one file system:
    // "/a/b.txt" gets "/a/.b.txt.XXXXXX".
    std::string tmpl =
        appendPathComponent(dir, "." + fs::path(path).filename().string() + ".XXXXXX");
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0)
        return false; // errno tells why
    // Keep the permissions of the file being replaced; a new file is the
    // owner's only (mkstemp's 0600), since these files hold the user's text.
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0)
        ::fchmod(fd, st.st_mode & 07777);
    bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    // The descriptor is closed even after a failed write; a failing close counts as a failure,
    // since it can be the first report of a write error.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(name.data(), path.c_str()) == 0) {
        // Make the rename itself durable.
        int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
        if (dfd >= 0) {
            ::fsync(dfd);
            ::close(dfd);
        }
        return true;
    }
    // Saves the errno of the failed step before unlink can change it.
    int error = errno;
    ::unlink(name.data());
    errno = error; // the cause, for the caller's message
    return false;
}

std::optional<std::string> FileManager::readData(const std::string& path, std::size_t maxBytes) {
    std::string out;
    // Any error gives nullopt, and its cause is dropped.
    if (readRegularFile(path, out, maxBytes) != 0)
        return std::nullopt;
    return out;
}

namespace {

// Opens a regular file for reading without ever blocking (O_NONBLOCK makes
// opening a FIFO return at once; fstat then refuses it) and checks its size
// against the bound: the descriptor, or -errno.
int openRegular(const std::string& path, std::size_t maxBytes, bool followLinks, struct stat& st) {
    // Without followLinks, O_NOFOLLOW makes the open fail when the last component is a link.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0)
        return -errno;
    // Any file that is not regular, a FIFO or a device too, reports EISDIR; a file over the bound
    // reports EFBIG.
    int error = 0;
    if (::fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = EISDIR;
    else if (static_cast<std::uintmax_t>(st.st_size) > maxBytes)
        error = EFBIG;
    if (error) {
        ::close(fd);
        return -error;
    }
    return fd;
}

} // namespace

int FileManager::readRegularFile(const std::string& path, std::string& out, std::size_t maxBytes,
                                 bool followLinks) {
    struct stat st {};
    int fd = openRegular(path, maxBytes, followLinks, st);
    // openRegular gives -errno, which is turned back into a positive code here.
    if (fd < 0)
        return -fd;
    int error = 0;
    auto size = static_cast<std::size_t>(st.st_size);
    std::string bytes;
    // A size near the bound may not fit in memory; that case reports ENOMEM rather than throwing.
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return ENOMEM;
    }
    std::size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, bytes.data() + done, size - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        if (n == 0)
            break; // the file shrank since the open
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (error)
        return error;
    // Trims to what was actually read if the file shrank; out is left untouched on any error.
    bytes.resize(done);
    out = std::move(bytes);
    return 0;
}

int FileManager::writeNewFile(const std::string& path, std::string_view bytes) {
    // O_EXCL makes the open fail when anything, a link included, is already at the path.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return errno;
    // EIO is returned when errno is zero after a failed write or fsync.
    int error = writeAll(fd, bytes) && ::fsync(fd) == 0 ? 0 : (errno ? errno : EIO);
    if (::close(fd) != 0 && !error)
        error = errno;
    // The partial file is removed, so a later call can create it again.
    if (error)
        ::unlink(path.c_str());
    return error;
}

int FileManager::copyRegularFile(const std::string& from, const std::string& to,
                                 std::size_t maxBytes) {
    struct stat st {};
    int in = openRegular(from, maxBytes, true, st);
    if (in < 0)
        return -in;
    // The destination must not exist yet, as in writeNewFile.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        int error = errno;
        ::close(in);
        return error;
    }
    // Up to the size seen at the open: a file that keeps growing cannot keep
    // the copy going.
    auto left = static_cast<std::size_t>(st.st_size);
    int error = 0;
    // Copies in 64 KiB chunks held on the stack.
    char buffer[1 << 16];
    while (left > 0) {
        ssize_t n = ::read(in, buffer, std::min(left, sizeof buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = errno;
            break;
        }
        if (n == 0)
            break; // the file shrank since the open
        if (!writeAll(out, std::string_view(buffer, static_cast<std::size_t>(n)))) {
            error = errno ? errno : EIO;
            break;
        }
        left -= static_cast<std::size_t>(n);
    }
    ::close(in);
    if (::close(out) != 0 && !error)
        error = errno;
    // A partial copy is removed, so a failed copy leaves no file at the destination.
    if (error)
        ::unlink(to.c_str());
    return error;
}

std::optional<std::string> FileManager::makeTemporaryDirectory() {
    // mkdtemp replaces the six X's with a unique name and creates the folder.
    std::string pattern = appendPathComponent(temporaryDirectory(), "quillmote-XXXXXX");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes the folder for its owner alone (0700).
    if (!::mkdtemp(name.data()))
        return std::nullopt;
    return std::string(name.data());
}

std::optional<std::string> FileManager::readText(const std::string& path, std::size_t maxBytes) {
    auto bytes = readData(path, maxBytes);
    if (!bytes)
        return std::nullopt;
    // Uses the same bound and refusals as readData, then decodes the bytes with TextDecoder.
    return TextDecoder::decode(*bytes);
}
