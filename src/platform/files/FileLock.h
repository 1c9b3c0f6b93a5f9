#pragma once

#include <chrono>
#include <optional>
#include <string>

// An exclusive advisory lock (flock) on a lock file, held for the object's
// life; it orders writers in this and other processes. The lock file is
// opened without following links and made owner-only when new. When it cannot
// be opened, or the lock is not granted within the wait, the object holds
// nothing (locked() is false) and the caller goes on unlocked rather than hang.
class FileLock {
public:
    // No wait: block until the lock is granted.
    explicit FileLock(const std::string& lockFilePath,
                      std::optional<std::chrono::milliseconds> wait = std::nullopt);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    bool locked() const { return held; }

private:
    int fd = -1;
    bool held = false;
};
