#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What tells one state of a file from another without reading it: the file
// (device and inode, so a file replaced by a rename differs), its size and
// its modification and status-change times to the nanosecond (the status
// time moves with every write, also one that sets the modification time
// back).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0;
    std::int64_t changedNs = 0;

    bool operator==(const FileIdentity&) const = default;

    // The identity of the file at path, following a symlink as an open does;
    // nullopt when there is no such file or it cannot be looked at.
    static std::optional<FileIdentity> of(const std::string& path);
};
