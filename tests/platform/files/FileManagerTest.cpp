/*
 * Checks FileManager on a sandbox per test: tilde expansion and the XDG data folder, listing and
 * creating folders, atomic writes and the modes they leave, and bounded reads of regular files.
 * readRegularFile returns 0 or an errno value and leaves its output string unchanged on failure.
 * readData and readText return an empty optional for any failure, and readText turns the bytes
 * into UTF-8 text.
 */
#include "platform/files/FileManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Files = SandboxTest;

TEST_F(Files, HomeAndXdgFolders) {
    EXPECT_EQ(FileManager::expandTilde("~"), home);
    EXPECT_EQ(FileManager::expandTilde("~/Library/x"), home + "/Library/x");
    // A tilde is only expanded at the very start, and "~other", another user's home, is left as it
    // is.
    EXPECT_EQ(FileManager::expandTilde("/abs/~/x"), "/abs/~/x");
    EXPECT_EQ(FileManager::expandTilde("~other/x"), "~other/x");
    EXPECT_EQ(FileManager::applicationSupportDirectory(), dataHome);
    // A relative XDG_DATA_HOME is ignored, as the XDG rules require, and the home fallback is
    // used, the same as when the variable is unset.
    setenv("XDG_DATA_HOME", "relative/ignored", 1);
    EXPECT_EQ(FileManager::applicationSupportDirectory(), home + "/.local/share");
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(FileManager::applicationSupportDirectory(), home + "/.local/share");
}

TEST_F(Files, ListsEveryEntryIncludingHiddenOnes) {
    TestSupport::writeFile(root + "/profiles/Default/Bookmarks", "{}");
    TestSupport::writeFile(root + "/profiles/.hidden", "");
    TestSupport::writeFile(root + "/profiles/Local State", "");
    auto names = FileManager::contentsOfDirectory(root + "/profiles");
    ASSERT_TRUE(names);
    std::sort(names->begin(), names->end());
    EXPECT_EQ(*names, (std::vector<std::string>{".hidden", "Default", "Local State"}));
    EXPECT_FALSE(FileManager::contentsOfDirectory(root + "/missing"));
    // A path that is a regular file, not a folder, gives nothing.
    EXPECT_FALSE(FileManager::contentsOfDirectory(root + "/profiles/.hidden"));
}

TEST_F(Files, CreatesFoldersAndSaysWhyItCannot) {
    std::string error;
    EXPECT_TRUE(FileManager::createDirectory(root + "/a/b/c", &error));
    EXPECT_TRUE(FileManager::createDirectory(root + "/a/b/c", &error)); // existing: no failure
    TestSupport::writeFile(root + "/file", "x");
    // A parent that is a regular file makes creation fail and fills in the error text.
    EXPECT_FALSE(FileManager::createDirectory(root + "/file/sub", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(FileManager::createDirectory(root + "/file", &error));
}

TEST_F(Files, AtomicWritesReplaceWholeAndLeaveNoTemporaries) {
    std::string path = root + "/text.txt";
    ASSERT_TRUE(FileManager::writeAtomically(path, "first"));
    ASSERT_TRUE(FileManager::writeAtomically(path, "second, longer"));
    EXPECT_EQ(FileManager::readData(path), "second, longer");
    // Four entries: home, config and data made by the sandbox, plus text.txt; a temporary file
    // left behind would make five.
    EXPECT_EQ(FileManager::contentsOfDirectory(root)->size(), 4u); // home, config, data, text.txt
    EXPECT_FALSE(FileManager::writeAtomically(root + "/missing/text.txt", "x"));
}

TEST_F(Files, AtomicWritesMakeNewFilesPrivateAndKeepExistingModes) {
    auto mode = [](const std::string& path) {
        // Masked down to the permission bits, so the comparisons below only see modes.
        return std::filesystem::status(path).permissions() & std::filesystem::perms::mask;
    };
    using std::filesystem::perms;
    const std::string fresh = root + "/fresh.txt";
    ASSERT_TRUE(FileManager::writeAtomically(fresh, "mine"));
    EXPECT_EQ(mode(fresh), perms::owner_read | perms::owner_write);
    // A file the user made readable to others stays so when it is replaced.
    const std::string shared = root + "/shared.txt";
    TestSupport::writeFile(shared, "x");
    std::filesystem::permissions(shared, perms::owner_read | perms::owner_write |
                                             perms::group_read | perms::others_read);
    ASSERT_TRUE(FileManager::writeAtomically(shared, "y"));
    EXPECT_EQ(mode(shared),
              perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    EXPECT_EQ(FileManager::readData(shared), "y");
}

TEST_F(Files, ReadsWholeFilesAndTellsWhyNot) {
    TestSupport::writeFile(root + "/file", "bytes");
    std::string out;
    EXPECT_EQ(FileManager::readRegularFile(root + "/file", out), 0);
    EXPECT_EQ(out, "bytes");
    EXPECT_EQ(FileManager::readRegularFile(root + "/missing", out), ENOENT);
    EXPECT_EQ(FileManager::readRegularFile(root, out), EISDIR);
    // Anything that is not a regular file, here a character device, gives EISDIR, the same as a
    // folder.
    EXPECT_EQ(FileManager::readRegularFile("/dev/null", out), EISDIR);
    // readData takes regular files only.
    EXPECT_FALSE(FileManager::readData("/dev/null"));
    EXPECT_FALSE(FileManager::readData(root));
    EXPECT_FALSE(FileManager::readData(root + "/missing"));
}

TEST_F(Files, RegularFileReaderRefusesWhatOutsideInputCanPlant) {
    TestSupport::writeFile(root + "/private", "secret");
    ASSERT_EQ(::symlink((root + "/private").c_str(), (root + "/link").c_str()), 0);
    ASSERT_EQ(::mkfifo((root + "/fifo").c_str(), 0600), 0);
    TestSupport::writeFile(root + "/ten", "0123456789");
    // A sparse file: large on disk size, no bytes written.
    {
        int fd = ::open((root + "/sparse").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // 1 << 30 bytes, 1 GiB, set by size alone, so the file takes almost no disk.
        ASSERT_EQ(::ftruncate(fd, off_t(1) << 30), 0);
        ::close(fd);
    }
    // A link is followed only when followLinks is set; otherwise it gives ELOOP. The bound is
    // inclusive: ten bytes pass a bound of 10 and fail 9 with EFBIG. The sparse 1 GiB file is
    // refused against 64 MiB on its size, before any read.
    struct Case {
        std::string name;
        std::size_t maxBytes;
        bool followLinks;
        int error;
        std::string bytes;
    } cases[] = {
        {"link", SIZE_MAX, true, 0, "secret"},   {"link", SIZE_MAX, false, ELOOP, ""},
        {"fifo", SIZE_MAX, true, EISDIR, ""}, // refused at once, no writer needed
        {"ten", 10, false, 0, "0123456789"},     {"ten", 9, false, EFBIG, ""},
        {"sparse", 64u << 20, false, EFBIG, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " bound " + std::to_string(c.maxBytes));
        // Preset so that a failing read can be seen to leave the output as it was.
        std::string out = "untouched";
        EXPECT_EQ(FileManager::readRegularFile(root + "/" + c.name, out, c.maxBytes, c.followLinks),
                  c.error);
        EXPECT_EQ(out, c.error ? "untouched" : c.bytes);
    }
}

// A file larger than the memory the process may still take is refused with
// ENOMEM, not an abort: the read runs in a child whose address space is capped.
TEST_F(Files, MemoryThatCannotBeHadGivesNoBytes) {
    const std::string big = root + "/big";
    TestSupport::writeFile(big, "x");
    ASSERT_EQ(::truncate(big.c_str(), off_t(512) << 20), 0);
    // The read runs in a child, so the capped address space never limits the test process itself.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        // VmSize is given in kB; stoull skips the spaces after "VmSize:" and stops at " kB", and
        // the result is turned into bytes.
        std::ifstream status("/proc/self/status");
        std::string line;
        unsigned long long used = 0;
        while (std::getline(status, line))
            if (line.rfind("VmSize:", 0) == 0)
                used = std::stoull(line.substr(7)) * 1024;
        // The cap is the current size plus 64 MiB, so a buffer for the 512 MiB file cannot be had.
        limit.rlim_cur = used + (64ull << 20);
        ::setrlimit(RLIMIT_AS, &limit);
        std::string out;
        ::_exit(FileManager::readRegularFile(big, out) == ENOMEM ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Failing here means the child was ended by a signal, for example an abort, rather than by
    // _exit.
    ASSERT_TRUE(WIFEXITED(status)) << "the child did not end by itself";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(Files, ReadsTextInItsDetectedEncoding) {
    // A UTF-8 BOM is dropped. UTF-16 in either byte order and UTF-32LE (FF FE 00 00, which has to
    // be told apart from UTF-16LE) become UTF-8. The pair D83D DE00 is U+1F600, F0 9F 98 80. A
    // lone surrogate and Latin-1 bytes give nothing, and an empty file gives empty text.
    struct Case {
        std::string bytes;
        std::optional<std::string> text;
    } cases[] = {
        {"plain, caf\xC3\xA9", "plain, caf\xC3\xA9"},
        {"\xEF\xBB\xBFwith bom", "with bom"},
        {std::string("\xFF\xFE"
                     "a\0\xE9\0",
                     6),
         "a\xC3\xA9"},
        {std::string("\xFE\xFF\0a\0\xE9", 6), "a\xC3\xA9"},
        {std::string("\xFF\xFE\x3D\xD8\x00\xDE", 6), "\xF0\x9F\x98\x80"}, // surrogate pair
        {std::string("\xFF\xFE\x00\x00"
                     "a\0\0\0",
                     8),
         "a"},
        {std::string("\xFF\xFE\x00\xD8", 4), std::nullopt}, // lone surrogate
        {"latin-1 caf\xE9", std::nullopt},
        {"", ""},
    };
    // Numbers both the files and the failure messages, so a failing case can be found.
    int i = 0;
    for (const auto& c : cases) {
        std::string path = root + "/case" + std::to_string(i++);
        TestSupport::writeFile(path, c.bytes);
        EXPECT_EQ(FileManager::readText(path), c.text) << "case " << i - 1;
    }
    // A folder and a missing path give no text.
    EXPECT_FALSE(FileManager::readText(root));
    EXPECT_FALSE(FileManager::readText(root + "/missing"));
}
