/*
 * Takes an exclusive flock on a lock file, either blocking or retrying every millisecond until a
 * deadline.
 */
#include "platform/files/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

FileLock::FileLock(const std::string& lockFilePath, std::optional<std::chrono::milliseconds> wait) {
    // O_NONBLOCK keeps the open from hanging when the path is a FIFO.
    fd = ::open(lockFilePath.c_str(), O_CREAT | O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0)
        return;
    if (!wait) {
        int result;
        // A blocking lock interrupted by a signal is tried again.
        while ((result = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
        }
        held = result == 0;
        return;
    }
    auto deadline = std::chrono::steady_clock::now() + *wait;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            held = true;
            return;
        }
        // Any error other than contention or a signal gives up at once.
        if ((errno != EWOULDBLOCK && errno != EINTR) ||
            std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

FileLock::~FileLock() {
    if (fd >= 0)
        ::close(fd); // closing releases the lock
}
