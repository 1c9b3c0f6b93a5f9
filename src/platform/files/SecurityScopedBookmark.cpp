/*
 * Records a picked file as bytes: the magic bytes, a version byte, the device and inode numbers
 * from stat, and then the normalized absolute path. resolve checks that header, runs stat on the
 * recorded path again, and marks the grant stale when the device or inode no longer match. The two
 * share only the layout constants and the byte order of put64 and get64.
 */
#include "platform/files/SecurityScopedBookmark.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {

// "QMBK", version 1, device and inode (8 bytes each, little-endian), the path.
constexpr char magic[4] = {'Q', 'M', 'B', 'K'};
constexpr unsigned char version = 1;
// 4 + 1 + 16 = 21 bytes, so the path starts at offset 21.
constexpr std::size_t headerSize = sizeof magic + 1 + 16;

void put64(Value::Data& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// p[0] is the lowest byte, the reverse of put64: the bytes 01 00 00 00 00 00 00 00 read as 1.
std::uint64_t get64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

std::optional<Value::Data> SecurityScopedBookmark::create(const std::string& path) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(path, ec);
    if (ec)
        return std::nullopt;
    std::string full = absolute.lexically_normal().string();
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0)
        return std::nullopt;
    Value::Data out(magic, magic + sizeof magic);
    out.push_back(version);
    put64(out, static_cast<std::uint64_t>(st.st_dev));
    put64(out, static_cast<std::uint64_t>(st.st_ino));
    out.insert(out.end(), full.begin(), full.end());
    return out;
}

std::optional<SecurityScopedBookmark::Resolved>
SecurityScopedBookmark::resolve(const Value::Data& data) {
    // The less-or-equal test requires at least one byte of path, so path.front() below has a
    // character to read.
    if (data.size() <= headerSize || std::memcmp(data.data(), magic, sizeof magic) != 0 ||
        data[sizeof magic] != version)
        return std::nullopt;
    std::string path(data.begin() + headerSize, data.end());
    // The path must be absolute and must not contain NUL, because c_str would cut it at the first
    // NUL.
    if (path.front() != '/' || path.find('\0') != std::string::npos)
        return std::nullopt;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    const unsigned char* ids = data.data() + sizeof magic + 1;
    bool same = get64(ids) == static_cast<std::uint64_t>(st.st_dev) &&
                get64(ids + 8) == static_cast<std::uint64_t>(st.st_ino);
    // The grant resolves whenever something is at the path. A different device or inode only sets
    // stale.
    return Resolved{path, !same};
}
