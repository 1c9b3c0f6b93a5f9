/*
 * Tests HookImporter against a fake osascript placed first on PATH. The fake saves the script it
 * receives on standard input to root/received, prints root/answer and exits with a chosen status.
 * This lets the tests check both the exact script sent and how the answer becomes marks: names and
 * addresses are split by "[[===]]" and each list by "(((===)))". marksFromAnswer is also tested on
 * bare strings.
 */
#include "collection/importers/HookImporter.h"
#include "ImportRun.h"
#include "platform/files/FileManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

// Puts a stand-in "osascript" first on PATH: it keeps the script it was given
// and prints a canned answer.
class HookImporterTest : public SandboxTest {
protected:
    // Puts bin ahead of the old PATH so this osascript is found before any system one; TearDown
    // restores the saved PATH.
    void SetUp() override {
        SandboxTest::SetUp();
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        bin = root + "/bin";
        FileManager::createDirectory(bin);
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
    }
    void TearDown() override {
        setenv("PATH", oldPath.c_str(), 1);
        SandboxTest::TearDown();
    }

    // Writes the answer file and a shell script that quotes both sandbox paths; owner_all makes
    // the script executable.
    void standIn(const std::string& answer, int status = 0) {
        TestSupport::writeFile(root + "/answer", answer);
        std::string script = "#!/bin/sh\ncat > '" + root + "/received'\ncat '" + root +
                             "/answer'\nexit " + std::to_string(status) + "\n";
        TestSupport::writeFile(bin + "/osascript", script);
        std::filesystem::permissions(bin + "/osascript", std::filesystem::perms::owner_all);
    }

    std::optional<BookmarksImporter::Marks> import() {
        HookImporter importer;
        ImportRun run;
        run.run(importer);
        return run.marks;
    }

    std::string oldPath;
    std::string bin;
};

} // namespace

TEST_F(HookImporterTest, SendsTheScriptAndReadsTheAnswer) {
    // osascript ends its answer with a line feed.
    standIn(
        "Docs(((===)))  Mail box \n[[===]]https://docs.example/(((===)))\thttps://mail.example/\n");
    // The answer's spaces, tabs and final line feed are trimmed from each piece, while the double
    // space inside "Mail box" stays.
    auto marks = import();
    ASSERT_TRUE(marks);
    EXPECT_EQ(titlesAndUrls(*marks), (std::vector<std::string>{"Docs|https://docs.example/",
                                                               "Mail box|https://mail.example/"}));
    EXPECT_EQ((*marks)[0].source, Mark::Source::Hook);

    // The script as Hook expects it, line by line: its indent, then its text.
    const std::pair<int, const char*> lines[] = {
        {4, "tell application \"Hook\""},
        {8, "set _allBookmarks to {name, address} of every bookmark"},
        {8, "set names to item 1 of _allBookmarks"},
        {8, "set urls to item 2 of _allBookmarks"},
        {8, ""},
        {8, "set old_delim to AppleScript's text item delimiters"},
        {8, "set AppleScript's text item delimiters to \"(((===)))\""},
        {8, ""},
        {8, "set combinedNames to names as text"},
        {8, "set combinedURLs to urls as text"},
        {8, ""},
        {8, "set finalOut to combinedNames & \"[[===]]\" & combinedURLs"},
        {8, ""},
        {8, "set AppleScript's text item delimiters to old_delim"},
        {8, ""},
        {8, "finalOut"},
        {4, "end tell"},
    };
    std::string expected;
    for (const auto& [spaces, text] : lines)
        expected += (expected.empty() ? "" : "\n") + std::string(spaces, ' ') + text;
    // Pins the total length, indents included, of the lines joined by line feeds with none at the
    // end.
    ASSERT_EQ(expected.size(), 585u);
    EXPECT_EQ(TestSupport::readFile(root + "/received"), expected);
}

TEST_F(HookImporterTest, NoScriptOrAFailingRunGivesAnEmptyList) {
    // A well-shaped answer still gives an empty list when osascript exits with status 1.
    standIn("A[[===]]a", 1); // the run fails
    auto failed = import();
    ASSERT_TRUE(failed);
    EXPECT_TRUE(failed->empty());

    // With PATH naming a folder that does not exist, scriptGetBookmarks gives nullptr, yet the
    // import still delivers a present, empty list.
    setenv("PATH", (root + "/empty").c_str(), 1); // no osascript anywhere
    HookImporter importer;
    EXPECT_EQ(importer.scriptGetBookmarks(), nullptr);
    auto none = import();
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

TEST_F(HookImporterTest, AnAnswerWithoutEndIsCutOffAndGivesAnEmptyList) {
    // yes prints without end, so the import must stop reading; what it got gives no marks.
    TestSupport::writeFile(bin + "/osascript", "#!/bin/sh\nexec yes 'A[[===]]a'\n");
    std::filesystem::permissions(bin + "/osascript", std::filesystem::perms::owner_all);
    auto marks = import();
    ASSERT_TRUE(marks);
    EXPECT_TRUE(marks->empty());
}

TEST(HookAnswer, SplitsOnlyAnswersOfTheRightShape) {
    using L = std::vector<std::string>;
    // Names and addresses pair up only when there is exactly one "[[===]]" and equal counts on
    // each side. "A(((===)))B(((===)))C" against "a(((===)))b" is 3 against 2 and gives nothing,
    // while "[[===]]" alone gives one empty mark.
    const std::pair<const char*, L> cases[] = {
        {"[[===]]", L{"|"}},
        {"  \n[[===]]\n ", L{"|"}},
        {"A(((===)))B[[===]]a(((===)))b", L{"A|a", "B|b"}},
        {" two  words (((===)))\tB\n[[===]] a (((===)))\r\nb ", L{"two  words|a", "B|b"}},
        {"Same(((===)))Same[[===]]u(((===)))u", L{"Same|u", "Same|u"}},
        {"(((===)))[[===]](((===)))", L{"|", "|"}},
        // A name holding the item separator: more names than addresses.
        {"A(((===)))B(((===)))C[[===]]a(((===)))b", L{}},
        // A separator inside a name or address: more than two parts.
        {"A[[===]]B[[===]]a", L{}},
        {"no separator", L{}},
        {"", L{}},
    };
    for (const auto& [answer, expected] : cases)
        EXPECT_EQ(titlesAndUrls(HookImporter::marksFromAnswer(answer)), expected) << answer;
}
