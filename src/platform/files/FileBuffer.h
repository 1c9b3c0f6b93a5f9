#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

// A regular file's bytes read whole into memory of their own, followed by
// zeroed padding that a vectorised parser may read past the end. Files of a
// few megabytes and more go on large pages: filling fresh memory page by page
// costs more than reading the file.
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
    FileBuffer(std::size_t bytes, std::size_t pad);

    char* base = nullptr;
    std::size_t length = 0;
    char* data = nullptr;
    std::size_t size = 0;
    std::size_t padding = 0;
};
