#include "platform/files/FileBuffer.h"

#include "platform/runtime/LargePages.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t largePage = LargePageMemory::largePage;
// From this size on a file is mapped rather than copied, and its room is
// aligned to (and a copy offered) large pages.
constexpr std::size_t largeFile = 2 * largePage;

} // namespace

bool FileBuffer::reserve(std::size_t bytes, std::size_t pad, bool writable) {
    const bool large = bytes >= largeFile;
    length = bytes + pad + (large ? largePage : 0);
    const int protection = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    void* mapped = mmap(nullptr, length, protection, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    base = static_cast<char*>(mapped);
    data = base;
    padding = pad;
    if (large) {
        auto address = reinterpret_cast<std::uintptr_t>(base);
        data = base + ((largePage - address % largePage) % largePage);
    }
    return true;
}

FileBuffer::~FileBuffer() {
    if (base)
        munmap(base, length);
    // Closing the file lets its lease go.
    if (leased >= 0)
        ::close(leased);
}

std::unique_ptr<FileBuffer> FileBuffer::map(int fd, std::size_t padding) {
    // A writer that opens or truncates the file waits until the lease goes,
    // and the holder is told with a signal that is ignored unless handled
    // (the default one would end the program).
    if (::fcntl(fd, F_SETSIG, SIGURG) != 0 || ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0)
        return nullptr;
    // The size under the lease is the one that holds.
    struct stat st {};
    std::unique_ptr<FileBuffer> buffer(new FileBuffer);
    if (::fstat(fd, &st) == 0 && st.st_size > 0 &&
        buffer->reserve(static_cast<std::size_t>(st.st_size), padding, false)) {
        // The file's pages over the start of the zeroed reservation, which
        // provides the padding after them.
        const auto bytes = static_cast<std::size_t>(st.st_size);
        if (mmap(buffer->data, bytes, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED) {
            buffer->size = bytes;
            buffer->leased = fd;
            return buffer;
        }
    }
    ::fcntl(fd, F_SETLEASE, F_UNLCK);
    return nullptr;
}

std::unique_ptr<FileBuffer> FileBuffer::copy(int fd, std::size_t bytes, std::size_t padding) {
    std::unique_ptr<FileBuffer> buffer(new FileBuffer);
    if (!buffer->reserve(bytes, padding, true))
        return nullptr;
    if (bytes >= largeFile)
        madvise(buffer->data, bytes + padding, MADV_HUGEPAGE);
    std::size_t filled = 0;
    while (filled < bytes) {
        ssize_t n = ::read(fd, buffer->data + filled, bytes - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return nullptr;
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    buffer->size = filled;
    return buffer;
}

std::unique_ptr<FileBuffer> FileBuffer::read(const std::string& path, std::size_t maxBytes,
                                             std::size_t padding) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return nullptr;
    }
    const auto bytes = static_cast<std::size_t>(st.st_size);
    if (bytes >= largeFile)
        if (auto mapped = map(fd, padding))
            return mapped->size <= maxBytes ? std::move(mapped) : nullptr;
    auto copied = copy(fd, bytes, padding);
    ::close(fd);
    return copied;
}
