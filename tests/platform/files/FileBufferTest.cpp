#include "platform/files/FileBuffer.h"

#include "platform/files/FileManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using FileBufferTest = SandboxTest;

namespace {

constexpr std::size_t padding = 64;

std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    return bytes;
}

// The bytes are the file's, and the padding after them reads as zeros.
void expectWhole(const FileBuffer& buffer, const std::string& bytes) {
    ASSERT_EQ(buffer.bytes().size(), bytes.size());
    ASSERT_TRUE(buffer.bytes() == bytes);
    ASSERT_GE(buffer.capacity(), bytes.size() + padding);
    const char* after = buffer.bytes().data() + bytes.size();
    for (std::size_t i = 0; i < padding; ++i)
        ASSERT_EQ(after[i], '\0') << i;
}

// Whether this process holds a lease in that state (ACTIVE, BREAKING).
bool holdsLease(const std::string& state) {
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find("LEASE") != std::string::npos && line.find(state) != std::string::npos &&
            line.find(" " + std::to_string(::getpid()) + " ") != std::string::npos)
            return true;
    return false;
}

} // namespace

// Small files are copied, large ones mapped; either way the bytes are whole
// and followed by zeros, also where the file ends at or just before the end
// of a page (a mapping's padding then lies on a page of its own).
TEST_F(FileBufferTest, GivesTheWholeFileFollowedByZeros) {
    constexpr std::size_t mebibyte = 1024 * 1024;
    for (std::size_t size :
         {std::size_t{1}, std::size_t{4095}, std::size_t{4096}, 4 * mebibyte - 1, 4 * mebibyte,
          4 * mebibyte + 4032, 4 * mebibyte + 4033, 4 * mebibyte + 4095, 6 * mebibyte + 1}) {
        SCOPED_TRACE(size);
        const std::string bytes = patterned(size);
        TestSupport::writeFile(root + "/file", bytes);
        auto buffer = FileBuffer::read(root + "/file", 64 * mebibyte, padding);
        ASSERT_TRUE(buffer);
        expectWhole(*buffer, bytes);
        EXPECT_FALSE(FileBuffer::read(root + "/file", size - 1, padding)) << "over the bound";
    }
    // A file someone holds open for writing cannot be leased: it is copied.
    const std::string bytes = patterned(5 * mebibyte);
    TestSupport::writeFile(root + "/open", bytes);
    const int writer = ::open((root + "/open").c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    auto buffer = FileBuffer::read(root + "/open", 64 * mebibyte, padding);
    ::close(writer);
    ASSERT_TRUE(buffer);
    expectWhole(*buffer, bytes);
}

TEST_F(FileBufferTest, GivesNothingButForARegularFileAndNeverWaitsOnAFifo) {
    TestSupport::writeFile(root + "/empty", "");
    FileManager::createDirectory(root + "/folder");
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);
    for (const char* name : {"/empty", "/folder", "/fifo", "/missing"})
        EXPECT_FALSE(FileBuffer::read(root + name, 1024, padding)) << name;
}

// While a large file is held mapped, a truncation waits until the buffer
// goes: reading the mapping never faults on pages the file no longer has.
TEST_F(FileBufferTest, ATruncationWaitsForTheMappedBufferToGo) {
    const std::string path = root + "/held";
    const std::string bytes = patterned(8 * 1024 * 1024);
    TestSupport::writeFile(path, bytes);
    auto buffer = FileBuffer::read(path, bytes.size(), padding);
    ASSERT_TRUE(buffer);
    auto truncated = std::async(std::launch::async, [&] { return ::truncate(path.c_str(), 0); });
    // The kernel lists the lease as breaking once the truncation waits on it.
    auto breaking = [] { return holdsLease("BREAKING"); };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!breaking() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(breaking());
    expectWhole(*buffer, bytes);
    EXPECT_EQ(truncated.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    buffer.reset();
    EXPECT_EQ(truncated.get(), 0);
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

// A browser saves its file by renaming a new one over it: that never waits
// for a reader, which keeps the bytes it mapped, and the next read finds the
// new file.
TEST_F(FileBufferTest, ANewFileRenamedOverAMappedOneDoesNotWait) {
    const std::string path = root + "/saved";
    const std::string before = patterned(6 * 1024 * 1024);
    const std::string after = before.substr(1) + "!";
    TestSupport::writeFile(path, before);
    auto held = FileBuffer::read(path, before.size(), padding);
    ASSERT_TRUE(held);
    TestSupport::writeFile(path + ".new", after);
    ASSERT_TRUE(holdsLease("ACTIVE"));
    ASSERT_EQ(std::rename((path + ".new").c_str(), path.c_str()), 0);
    // Had the rename broken the lease, it would have waited until the lease
    // was taken away.
    EXPECT_TRUE(holdsLease("ACTIVE"));
    expectWhole(*held, before);
    auto again = FileBuffer::read(path, after.size(), padding);
    ASSERT_TRUE(again);
    expectWhole(*again, after);
}
