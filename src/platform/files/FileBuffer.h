#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// A regular file's bytes, whole, followed by zeroed padding that a vectorised
// parser may read past the end. A file of a few megabytes or more is mapped
// where the system already holds its pages, under a read lease that holds off
// anyone who would truncate it (which would make reading the mapping fault)
// until the buffer goes; otherwise its bytes are copied into memory of their
// own, on large pages for a large file. Filling fresh memory costs far more
// than reading it.
class FileBuffer {
public:
    // Nothing for anything but a regular file of 1 to maxBytes bytes, or one
    // that cannot be read. Never blocks on opening (a FIFO is refused). A
    // file that shrinks during the read ends early.
    static std::unique_ptr<FileBuffer> read(const std::string& path, std::size_t maxBytes,
                                            std::size_t padding);
    ~FileBuffer();
    FileBuffer(const FileBuffer&) = delete;
    FileBuffer& operator=(const FileBuffer&) = delete;

    std::string_view bytes() const { return {data, size}; }
    // The bytes and the padding after them.
    std::size_t capacity() const { return size + padding; }

private:
    FileBuffer() = default;
    // Copies the file into fresh memory.
    static std::unique_ptr<FileBuffer> copy(int fd, std::size_t bytes, std::size_t padding);
    // Maps the file under a read lease; nothing when no lease can be had.
    static std::unique_ptr<FileBuffer> map(int fd, std::size_t padding);
    // Reserves bytes plus padding of zeroed memory, aligned to a large page
    // when that is large; false when there is no room.
    bool reserve(std::size_t bytes, std::size_t pad, bool writable);

    char* base = nullptr;
    std::size_t length = 0;
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t padding = 0;
    int leased = -1; // the mapped file, open while it is
};
