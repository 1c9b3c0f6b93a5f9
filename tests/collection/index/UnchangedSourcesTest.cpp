#include "collection/importers/ChromiumImporter.h"
#include "collection/importers/FirefoxImporter.h"
#include "collection/index/Bookmarks.h"
#include "collection/index/SourceMemo.h"
#include "collection/model/Constants.h"
#include "platform/files/FileIdentity.h"
#include "platform/files/FileManager.h"
#include "platform/files/UserDefaults.h"
#include "support/BookmarksSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <tuple>

namespace {

// The program's importers, counting the reads they start.
class CountingChrome : public ChromiumImporter {
public:
    CountingChrome(std::string file, std::atomic<int>& counter)
        : ChromiumImporter(std::move(file), Mark::Source::Chrome), reads(counter) {}
    // Every read of the file, as Marks or as plain marks, starts here.
    void getPlainBookmarks(PlainCompletion completion) override {
        ++reads;
        ChromiumImporter::getPlainBookmarks(std::move(completion));
    }
    std::atomic<int>& reads;
};

class CountingFirefox : public FirefoxImporter {
public:
    CountingFirefox(std::string file, std::atomic<int>& counter)
        : FirefoxImporter(std::move(file)), reads(counter) {}
    void getBookmarks(Completion completion) override {
        ++reads;
        FirefoxImporter::getBookmarks(std::move(completion));
    }
    std::atomic<int>& reads;
};

class CountingIndex : public Bookmarks {
public:
    CountingIndex()
        : Bookmarks(SourceTable::standard()
                        .withImporter(Mark::Source::Chrome,
                                      [this](const std::string& path) {
                                          return std::make_shared<CountingChrome>(path,
                                                                                  chromeReads);
                                      })
                        .withImporter(Mark::Source::Firefox, [this](const std::string& path) {
                            return std::make_shared<CountingFirefox>(path, firefoxReads);
                        })) {}
    std::atomic<int> chromeReads{0}, firefoxReads{0};
};

// Everything a mark holds, so that two lists compare to the byte.
struct Full {
    std::string title, url;
    Mark::Source source;
    std::optional<std::string> device;
    std::optional<std::chrono::system_clock::time_point> date;
    bool operator==(const Full&) const = default;
    auto operator<=>(const Full& other) const {
        return std::tie(title, url, source) <=> std::tie(other.title, other.url, other.source);
    }
};

// The deliveries' order follows their reads (a browser file read on the
// pool may come before or after the custom file): compared in one order.
std::vector<Full> sorted(std::vector<Full> marks) {
    std::sort(marks.begin(), marks.end());
    return marks;
}

void PrintTo(const Full& m, std::ostream* out) {
    *out << '"' << m.title << "\" " << m.url << " source " << static_cast<int>(m.source);
}

std::vector<Full> full(const std::vector<Mark>& marks) {
    std::vector<Full> out;
    for (const Mark& m : marks)
        out.push_back({m.title, m.url, m.source, m.deviceUUID, m.date});
    return out;
}

void refreshOnce(Bookmarks& index) {
    bool done = false;
    index.refresh([&](bool) { done = true; });
    ASSERT_TRUE(TestSupport::runUntil([&] { return done; }, std::chrono::seconds(60)));
}

// Waits until the files' last change is old enough for their marks to be kept.
void waitUntilSettled(const std::vector<std::string>& files) {
    ASSERT_TRUE(TestSupport::runUntil([&] { return SourceMemo::identityOf(files).has_value(); },
                                      std::chrono::seconds(30)));
}

} // namespace

class UnchangedSourcesTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        chrome = configHome + "/google-chrome/Default/Bookmarks";
        firefox = home + "/.mozilla/firefox/abcd.default/weave/bookmarks.sqlite";
        copy("chrome/Bookmarks", chrome);
        copy("firefox/weave/bookmarks.sqlite", firefox);
        UserDefaults::standard().setBool("showChrome", true);
        UserDefaults::standard().setBool("showFirefox", true);
    }
    static void copy(const std::string& fixture, const std::string& to) {
        FileManager::createDirectory(std::filesystem::path(to).parent_path().string());
        TestSupport::writeFile(to, TestSupport::readFile(TestSupport::fixture(fixture)));
    }
    // The marks a fresh index reads from the files as they are now.
    std::vector<Full> freshRead() {
        CountingIndex fresh;
        refreshOnce(fresh);
        return full(fresh.marks());
    }
    std::string chrome, firefox;
};

// Files that did not change are not read again, and what the refresh gives
// is exactly what reading them gives, also when another source changed and
// the index is built again from the kept marks.
TEST_F(UnchangedSourcesTest, UnchangedFilesGiveWhatAReadGivesWithoutBeingRead) {
    waitUntilSettled({chrome});
    waitUntilSettled({firefox, firefox + "-wal"});
    CountingIndex index;
    refreshOnce(index);
    EXPECT_EQ(index.chromeReads, 1);
    EXPECT_EQ(index.firefoxReads, 1);
    const std::vector<Full> read = full(index.marks());
    ASSERT_GT(read.size(), 5u);

    const std::uint64_t generation = index.generation();
    refreshOnce(index);
    EXPECT_EQ(index.chromeReads, 1) << "the unchanged file was read again";
    EXPECT_EQ(index.firefoxReads, 1) << "the unchanged database was read again";
    EXPECT_EQ(sorted(full(index.marks())), sorted(read));
    EXPECT_GT(index.generation(), generation) << "each refresh still counts";

    // A new custom bookmark: the index is built again, from the kept marks.
    TestSupport::writeFile(Constants::customBookmarksFileURL(), "Own,https://own.example/\n");
    refreshOnce(index);
    EXPECT_EQ(index.chromeReads, 1);
    EXPECT_EQ(index.firefoxReads, 1);
    const std::vector<Full> fresh = freshRead();
    EXPECT_EQ(fresh.size(), read.size() + 1);
    EXPECT_EQ(sorted(full(index.marks())), sorted(fresh));
}

// A file that changed is read again, whichever part of its identity tells:
// a rename over it with the same size and modification time (another
// inode), a rewrite in place with the same size and the modification time
// set back (the status-change time), a database's write-ahead log.
TEST_F(UnchangedSourcesTest, AChangedFileIsReadAgain) {
    waitUntilSettled({chrome});
    waitUntilSettled({firefox, firefox + "-wal"});
    CountingIndex index;
    refreshOnce(index);
    ASSERT_TRUE(index.containsMark(
        TestSupport::mark("Bar One", "https://bar.example/one", Mark::Source::Chrome)));
    const std::string original = TestSupport::readFile(chrome);
    auto sameSizeWith = [&](const std::string& title) {
        std::string bytes = original;
        const auto at = bytes.find("\"Bar One\"");
        EXPECT_NE(at, std::string::npos);
        bytes.replace(at + 1, 7, title);
        return bytes;
    };
    namespace fs = std::filesystem;

    // Replaced by a rename: same size, same modification time, another file.
    {
        const auto modified = fs::last_write_time(chrome);
        TestSupport::writeFile(chrome + ".new", sameSizeWith("Bar Two"));
        fs::last_write_time(chrome + ".new", modified);
        fs::rename(chrome + ".new", chrome);
        waitUntilSettled({chrome});
        refreshOnce(index);
        EXPECT_EQ(index.chromeReads, 2);
        EXPECT_TRUE(index.containsMark(
            TestSupport::mark("Bar Two", "https://bar.example/one", Mark::Source::Chrome)));
    }
    // Rewritten in place, the modification time set back: only the status
    // change time tells.
    {
        const auto modified = fs::last_write_time(chrome);
        const auto before = FileIdentity::of(chrome);
        TestSupport::writeFile(chrome, sameSizeWith("Bar Six"));
        fs::last_write_time(chrome, modified);
        const auto after = FileIdentity::of(chrome);
        ASSERT_TRUE(before && after);
        EXPECT_EQ(after->inode, before->inode);
        EXPECT_EQ(after->size, before->size);
        EXPECT_EQ(after->modifiedNs, before->modifiedNs);
        waitUntilSettled({chrome});
        refreshOnce(index);
        EXPECT_EQ(index.chromeReads, 3);
        EXPECT_TRUE(index.containsMark(
            TestSupport::mark("Bar Six", "https://bar.example/one", Mark::Source::Chrome)));
        EXPECT_FALSE(index.containsMark(
            TestSupport::mark("Bar Two", "https://bar.example/one", Mark::Source::Chrome)));
    }
    // A write-ahead log appears beside the database.
    EXPECT_EQ(index.firefoxReads, 1);
    TestSupport::writeFile(firefox + "-wal", "");
    waitUntilSettled({firefox, firefox + "-wal"});
    refreshOnce(index);
    EXPECT_EQ(index.firefoxReads, 2);
    EXPECT_EQ(sorted(full(index.marks())), sorted(freshRead()));
}
