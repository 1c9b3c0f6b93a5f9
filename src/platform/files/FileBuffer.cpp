#include "platform/files/FileBuffer.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::size_t largePage = std::size_t{2} << 20;

} // namespace

FileBuffer::FileBuffer(std::size_t bytes, std::size_t pad) : padding(pad) {
    const bool large = bytes >= 2 * largePage;
    length = bytes + pad + (large ? largePage : 0);
    void* mapped =
        mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return;
    base = static_cast<char*>(mapped);
    data = base;
    if (large) {
        auto address = reinterpret_cast<std::uintptr_t>(base);
        data = base + ((largePage - address % largePage) % largePage);
        madvise(data, bytes + pad, MADV_HUGEPAGE);
    }
}

FileBuffer::~FileBuffer() {
    if (base)
        munmap(base, length);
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
    const auto expected = static_cast<std::size_t>(st.st_size);
    std::unique_ptr<FileBuffer> buffer(new FileBuffer(expected, padding));
    if (!buffer->data) {
        ::close(fd);
        return nullptr;
    }
    std::size_t filled = 0;
    while (filled < expected) {
        ssize_t n = ::read(fd, buffer->data + filled, expected - filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return nullptr;
        }
        if (n == 0)
            break;
        filled += static_cast<std::size_t>(n);
    }
    ::close(fd);
    buffer->size = filled;
    return buffer;
}
