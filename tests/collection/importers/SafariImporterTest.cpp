/*
 * Checks the Safari bookmark reader on the binary and XML fixtures, with and without a stored file
 * grant, and on property lists built in memory. leaf and folder build nodes shaped like Safari
 * entries. walk serializes them to a binary list and runs the same parsing the importer uses, so
 * malformed roots and nodes can be tested without files.
 */
#include "collection/importers/SafariImporter.h"
#include "ImportRun.h"
#include "collection/model/Constants.h"
#include "platform/files/PropertyList.h"
#include "platform/files/SecurityScopedBookmark.h"

#include <gtest/gtest.h>

using SafariImporterTest = SandboxTest;

namespace {

// Both fixture forms must give exactly these five marks in this order.
const std::vector<std::string> fixtureMarks{
    "Top Leaf|https://top.example/", "Bar Leaf|https://bar.example/",
    "Menu Leaf|https://menu.example/", "Nested Leaf|https://nested.example/",
    "Untitled Folder Leaf|https://untitled.example/"};

// A leaf carries its title inside URIDictionary and its address as URLString; a folder carries
// Title and Children directly.
Value leaf(const std::string& title, const std::string& url) {
    return Value(Value::Dictionary{{"URIDictionary", Value(Value::Dictionary{{"title", title}})},
                                   {"URLString", url},
                                   {"WebBookmarkType", "WebBookmarkTypeLeaf"}});
}

Value folder(const std::string& title, Value::Array children) {
    return Value(Value::Dictionary{{"Title", title},
                                   {"Children", Value(std::move(children))},
                                   {"WebBookmarkType", "WebBookmarkTypeList"}});
}

// Returns nullopt when the root is refused; otherwise it returns "title|url" per mark.
std::optional<std::vector<std::string>> walk(const Value& root) {
    auto marks = SafariImporter::marksFromPropertyList(*PropertyList::toBinary(root));
    if (!marks)
        return std::nullopt;
    return titlesAndUrls(*marks);
}

} // namespace

TEST_F(SafariImporterTest, ReadsBothFormsBreadthFirstWithoutTheReadingList) {
    for (const char* file : {"safari/Bookmarks.plist", "safari/Bookmarks.xml.plist"}) {
        ImportRun run;
        SafariImporter::readSafariBookmarks(TestSupport::fixture(file), run.completion());
        // Checked without waiting, so the completion has already run when readSafariBookmarks
        // returns.
        ASSERT_EQ(run.calls.load(), 1);
        ASSERT_TRUE(run.marks) << file;
        EXPECT_EQ(titlesAndUrls(*run.marks), fixtureMarks) << file;
        for (const auto& mark : *run.marks)
            EXPECT_EQ(mark.source, Mark::Source::Safari);
    }
}

TEST_F(SafariImporterTest, ReadsTheGrantedFileOnlyWhenThereIsAGrant) {
    ImportRun without;
    SafariImporter ungranted;
    ungranted.getBookmarks(without.completion());
    ASSERT_EQ(without.calls.load(), 1); // at once, with an empty list
    ASSERT_TRUE(without.marks);
    EXPECT_TRUE(without.marks->empty());

    std::string path = root + "/Bookmarks.plist";
    TestSupport::writeFile(path,
                           TestSupport::readFile(TestSupport::fixture("safari/Bookmarks.plist")));
    // The granted importer reads the sandbox copy named by this grant, not the fixture path.
    Constants::setSafariBookmarkData(SecurityScopedBookmark::create(path));
    ImportRun with;
    SafariImporter granted;
    with.run(granted);
    ASSERT_TRUE(with.marks);
    EXPECT_EQ(titlesAndUrls(*with.marks), fixtureMarks);
}

TEST(SafariWalk, ChecksTheRootAndSkipsMalformedNodes) {
    using L = std::vector<std::string>;
    // A root must be a dictionary holding a Children array: an array root, an empty dictionary and
    // one with only Title are refused, while an empty Children gives an empty list.
    EXPECT_FALSE(walk(Value(Value::Array{leaf("A", "a")})));
    EXPECT_FALSE(walk(Value(Value::Dictionary{})));
    EXPECT_FALSE(walk(Value(Value::Dictionary{{"Title", ""}})));
    EXPECT_EQ(walk(Value(Value::Dictionary{{"Children", Value(Value::Array{})}})), L{});
    // One element that is no dictionary at the root ends the import.
    EXPECT_FALSE(
        walk(Value(Value::Dictionary{{"Children", Value(Value::Array{leaf("A", "a"), 1})}})));
    // In a folder it drops that folder's list only.
    Value root(Value::Dictionary{
        {"Children", Value(Value::Array{
                         folder("Broken", {leaf("Lost", "l"), Value("not a node")}),
                         folder("Kept", {leaf("Same", "s"), folder("Deeper", {leaf("Same", "s")})}),
                         Value(Value::Dictionary{}),
                         Value(Value::Dictionary{{"WebBookmarkType", 3}, {"URLString", "n"}}),
                         Value(Value::Dictionary{{"WebBookmarkType", "WebBookmarkTypeProxy"}}),
                         folder("Sub", {folder("com.apple.ReadingList", {leaf("Later", "r")})}),
                     })}});
    // Broken is dropped along with its Lost leaf; the empty, number-typed and proxy entries are
    // skipped, and Sub's reading list is left out. Both Same leaves stay, so the walk does not
    // merge equal marks.
    EXPECT_EQ(walk(root), (L{"Same|s", "Same|s"}));
}
