/*
 * Checks how CustomImporter turns comma-separated text into marks, first through its static parse
 * on literal strings and then through the file it reads. The file tests run inside SandboxTest's
 * root. They point the "customFilePath" default at a path there, or use
 * Constants::customBookmarksFileURL when no path is set, and put content or an odd entry at that
 * path before each import. Each import builds a fresh importer through importNow.
 */
#include "collection/importers/CustomImporter.h"
#include "ImportRun.h"
#include "collection/model/Constants.h"
#include "collection/sync/DataHelper.h"
#include "platform/files/FileManager.h"
#include "platform/files/UserDefaults.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Keeps only title and URL, in order, so expectations ignore the other Mark fields.
std::vector<std::pair<std::string, std::string>> pairs(const std::vector<Mark>& marks) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& m : marks)
        out.emplace_back(m.title, m.url);
    return out;
}

// Runs the importer and gives what its one completion delivered.
std::vector<Mark> importNow() {
    // value_or turns an absent list into an empty one, so the file tests only tell marks from no
    // marks, never a missing list from an empty one.
    CustomImporter importer;
    ImportRun run;
    run.run(importer);
    return run.marks.value_or(std::vector<Mark>{});
}

} // namespace

// The first comma splits a line: the title keeps its spaces and the URL is trimmed. The Map case
// shows how further commas are handled: "@1", " 2" and "3z" come out as "@123z", so the space
// after the dropped comma goes too.
TEST(CustomImporterTest, LineRules) {
    using Pairs = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        std::string text;
        Pairs expected;
    } cases[] = {
        {"title and URL unchanged",
         "News,https://news.example/",
         {{"News", "https://news.example/"}}},
        {"spaces stay in the title, leave the URL",
         "  My site ,  https://x.example/  \t",
         {{"  My site ", "https://x.example/"}}},
        {"commas inside the URL drop out",
         "Map,https://m.example/@1, 2,3z",
         {{"Map", "https://m.example/@123z"}}},
        {"CR LF lines",
         "A,https://a/\r\nB,https://b/\r\n",
         {{"A", "https://a/"}, {"B", "https://b/"}}},
        {"a comma alone", ",", {{"", ""}}},
        {"title without URL", "Only title,", {{"Only title", ""}}},
        {"URL without title", ",https://u/", {{"", "https://u/"}}},
        {"lines without a comma and empty lines", "\nno comma here\n\n   \n", {}},
        {"the empty text", "", {}},
        {"last line without line feed", "A,a\nB,b", {{"A", "a"}, {"B", "b"}}},
        {"equal lines stay equal marks", "A,a\nA,a", {{"A", "a"}, {"A", "a"}}},
        {"non-breaking and ideographic spaces trimmed", "T,\xC2\xA0u\xE3\x80\x80", {{"T", "u"}}},
        {"non-ASCII title kept as written",
         "Caf\x65\xCC\x81,https://c/",
         {{"Caf\x65\xCC\x81", "https://c/"}}},
    };
    // Besides the pairs, every parsed mark must carry the Custom source and no device, date or
    // combined sources.
    for (const auto& c : cases) {
        auto marks = CustomImporter::parse(c.text);
        EXPECT_EQ(pairs(marks), c.expected) << c.what;
        for (const auto& m : marks) {
            EXPECT_EQ(m.source, Mark::Source::Custom);
            EXPECT_FALSE(m.deviceUUID);
            EXPECT_TRUE(m.combinedSources.empty());
            EXPECT_FALSE(m.date);
        }
    }
}

class CustomFileTest : public SandboxTest {};

TEST_F(CustomFileTest, MissingFileIsCreatedEmpty) {
    std::string path = Constants::customBookmarksFileURL();
    // With no path set, the default file must not exist yet; the first import creates it empty,
    // and the second import reads text written there afterwards.
    ASSERT_FALSE(FileManager::fileExists(path));
    EXPECT_TRUE(importNow().empty());
    EXPECT_TRUE(FileManager::fileExists(path));
    EXPECT_EQ(TestSupport::readFile(path), "");

    TestSupport::writeFile(path, "A,https://a/\n");
    EXPECT_EQ(pairs(importNow()),
              (std::vector<std::pair<std::string, std::string>>{{"A", "https://a/"}}));
}

// Also what another program can put at the path: a FIFO is not waited on, a
// device is not read, a file over the bound is not taken.
TEST_F(CustomFileTest, UnreadableTextGivesNoMarks) {
    std::string path = root + "/custom.txt";
    // Points both DataHelper's reader and the importer at a file inside the sandbox for every case
    // below; the last case replaces it with a path under folders that do not exist.
    UserDefaults::standard().setString("customFilePath", path);
    struct Case {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"Latin-1 bytes", [&] { TestSupport::writeFile(path, "Caf\xE9,https://c/\n"); }},
        {"a folder at the path",
         [&] {
             std::filesystem::remove_all(path);
             std::filesystem::create_directories(path + "/inner");
         }},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }},
        {"a device", [&] { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); }},
        {"a file over the bound",
         [&] {
             TestSupport::writeFile(path, "A,https://a/\n");
             // Extends the file with zero bytes to one byte past maxCustomTextBytes, so only its
             // size makes it unacceptable.
             ASSERT_EQ(::truncate(path.c_str(), off_t(DataHelper::maxCustomTextBytes) + 1), 0);
         }},
        {"a missing folder on the way",
         [&] { UserDefaults::standard().setString("customFilePath", root + "/no/such/t.txt"); }},
    };
    for (const auto& c : cases) {
        c.make();
        EXPECT_EQ(DataHelper::shared().readCustomBookmarksText(), "") << c.what;
        EXPECT_TRUE(importNow().empty()) << c.what;
        // Removes the link itself, not /dev/zero, so each case starts from an empty path.
        std::filesystem::remove_all(path);
    }
}

TEST_F(CustomFileTest, FileWithoutReadPermissionGivesNoMarks) {
    // Permission bits do not stop root, so chmod 0 would not make the file unreadable.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    std::string path = root + "/locked.txt";
    UserDefaults::standard().setString("customFilePath", path);
    TestSupport::writeFile(path, "A,https://a/\n");
    ::chmod(path.c_str(), 0);
    EXPECT_TRUE(importNow().empty());
}

TEST_F(CustomFileTest, ByteOrderMarkedUtf16IsRead) {
    std::string path = root + "/utf16.txt";
    UserDefaults::standard().setString("customFilePath", path);
    // FF FE marks little-endian UTF-16; each ASCII byte followed by a zero byte forms one code
    // unit.
    std::string bytes = "\xFF\xFE";
    for (char c : std::string("A,https://a/\n"))
        bytes += std::string{c, '\0'};
    TestSupport::writeFile(path, bytes);
    EXPECT_EQ(pairs(importNow()),
              (std::vector<std::pair<std::string, std::string>>{{"A", "https://a/"}}));
}

TEST_F(CustomFileTest, HugeSingleLinesEndAndKeepTheirText) {
    std::string path = root + "/huge.txt";
    UserDefaults::standard().setString("customFilePath", path);
    // 50 << 20 is 52,428,800 bytes.
    const std::size_t size = 50u << 20;

    // 50 MB of URL after one comma: one mark holding it whole.
    std::string line = "Big," + std::string(size, 'u');
    TestSupport::writeFile(path, line + "\nSmall,https://s/\n");
    auto marks = importNow();
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].url.size(), size);
    EXPECT_EQ(marks[1].url, "https://s/");

    // 50 MB of commas: every piece between them is empty.
    TestSupport::writeFile(path, "T" + std::string(size, ','));
    marks = importNow();
    ASSERT_EQ(marks.size(), 1u);
    EXPECT_EQ(marks[0].title, "T");
    EXPECT_EQ(marks[0].url, "");

    // 50 MB without a comma: no mark.
    TestSupport::writeFile(path, std::string(size, 'x'));
    EXPECT_TRUE(importNow().empty());
}
