/*
 * Feeds every file-reading importer empty, truncated, foreign, wrongly typed, huge, missing and
 * very deeply nested input. It expects each import to end with exactly one completion call and the
 * process to keep running. Small builders produce binary and XML property lists and JSON nested to
 * a chosen depth. Deep input is sent both to the parsing functions directly and, as files, to the
 * importers through importEach. The last test copies the shared samples and expects each importer
 * to return a non-empty list.
 */
#include "ImportRun.h"
#include "collection/importers/ChromiumImporter.h"
#include "collection/importers/FirefoxImporter.h"
#include "collection/importers/HookImporter.h"
#include "collection/importers/SafariImporter.h"
#include "collection/importers/iCloudTabsImporter.h"
#include "platform/files/FileManager.h"
#include "platform/files/PropertyList.h"

#include <gtest/gtest.h>

#include <filesystem>

using ImporterBadInputTest = SandboxTest;

namespace {

// Appends the low size bytes of value, most significant first: value 0x0102 with size 4 appends 00
// 00 01 02.
void bigEndian(std::string& out, std::uint64_t value, int size) {
    for (int i = size - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A binary property list of depth arrays nested one in the other, the
// innermost holding an empty dictionary.
std::string deepBinaryPlist(std::uint64_t depth) {
    // Object i starts at offset 8 + 5i and refers to object i + 1, so with depth 2 the arrays lie
    // at 8 and 13 and the dictionary, object 2, lies at 18; offsets keeps each start for the
    // offset table.
    std::string out = "bplist00";
    std::vector<std::uint64_t> offsets;
    for (std::uint64_t i = 0; i < depth; ++i) {
        offsets.push_back(out.size());
        out.push_back(static_cast<char>(0xA1)); // array of one
        bigEndian(out, i + 1, 4);
    }
    offsets.push_back(out.size());
    out.push_back(static_cast<char>(0xD0)); // empty dictionary
    std::uint64_t table = out.size();
    for (auto offset : offsets)
        bigEndian(out, offset, 4);
    out.append(6, '\0');
    out.push_back(4); // offset size
    out.push_back(4); // reference size
    // Object count depth + 1, then top object 0, then where the offset table begins, each eight
    // bytes wide.
    bigEndian(out, offsets.size(), 8);
    bigEndian(out, 0, 8);
    bigEndian(out, table, 8);
    return out;
}

// Opens depth folders of type WebBookmarkTypeList, each inside the previous one's Children, then
// closes them all; no folder holds a leaf.
std::string deepXmlPlist(int depth) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                      "<dict><key>Children</key><array>";
    for (int i = 0; i < depth; ++i)
        out += "<dict><key>WebBookmarkType</key><string>WebBookmarkTypeList</string>"
               "<key>Title</key><string>f</string><key>Children</key><array>";
    for (int i = 0; i < depth; ++i)
        out += "</array></dict>";
    return out + "</array></dict></plist>";
}

// Each of the depth nested nodes has a name and a url, so a reader that walks the whole nesting
// yields depth marks, as the 500-deep check below shows.
std::string deepJson(int depth) {
    std::string out = R"({"roots":{"other":{"children":[)";
    for (int i = 0; i < depth; ++i)
        out += R"({"name":"n","url":"u","children":[)";
    for (int i = 0; i < depth; ++i)
        out += "]}";
    return out + "]}}}";
}

// Every importer that reads a file, given that file, whatever it holds:
// each calls its completion once and the process goes on.
void importEach(const std::string& path) {
    SCOPED_TRACE(path);
    {
        ImportRun run;
        // The count is checked as soon as the call returns, so the Safari reader must call its
        // completion before returning.
        SafariImporter::readSafariBookmarks(path, run.completion());
        EXPECT_EQ(run.calls.load(), 1);
    }
    {
        ImportRun run;
        auto chrome = std::make_shared<ChromiumImporter>(path, Mark::Source::Chrome);
        run.run(*chrome);
    }
    {
        ImportRun run;
        FirefoxImporter firefox(path);
        run.run(firefox);
    }
    {
        ImportRun run;
        // importDatabase is static and takes the path, so it is wrapped as the start callback that
        // run expects.
        run.run([&](auto completion) { iCloudTabsImporter::importDatabase(path, completion); });
    }
}

} // namespace

TEST_F(ImporterBadInputTest, EveryImporterEndsOnceWhateverTheFileHolds) {
    std::string chrome = TestSupport::readFile(TestSupport::fixture("chrome/Bookmarks"));
    std::string safari = TestSupport::readFile(TestSupport::fixture("safari/Bookmarks.plist"));
    std::string firefox =
        TestSupport::readFile(TestSupport::fixture("firefox/weave/bookmarks.sqlite"));
    // Every file goes to every importer, so each browser's real file is also foreign input for the
    // other readers.
    const std::pair<const char*, std::string> files[] = {
        {"empty", ""},
        {"chrome-truncated", chrome.substr(0, chrome.size() / 2)},
        {"safari-truncated", safari.substr(0, safari.size() - 40)},
        {"firefox-truncated", firefox.substr(0, 5000)},
        {"chrome-as-other", chrome},
        {"safari-as-other", safari},
        {"wrong-json-types",
         R"({"roots":{"other":{"children":[1,"two",null,[],{"children":3}]}}})"},
        {"nul-bytes", std::string(4096, '\0')},
    };
    for (const auto& [name, bytes] : files) {
        TestSupport::writeFile(root + "/" + name, bytes);
        importEach(root + "/" + name);
    }
    FileManager::createDirectory(root + "/a folder");
    importEach(root + "/a folder");
    importEach(root + "/missing");
}

TEST_F(ImporterBadInputTest, DeepNestingIsRefusedWithoutRecursion) {
    // At 100000 levels each parser is expected to return no result, and importEach then checks
    // that the importers still end once on the same bytes.
    const int depth = 100000;
    std::string binary = deepBinaryPlist(depth);
    std::string xml = deepXmlPlist(depth);
    std::string json = deepJson(depth);
    EXPECT_FALSE(SafariImporter::marksFromPropertyList(binary));
    EXPECT_FALSE(SafariImporter::marksFromPropertyList(xml));
    EXPECT_FALSE(ChromiumImporter::marksFromJson(json, Mark::Source::Chrome));
    TestSupport::writeFile(root + "/deep.plist", binary);
    TestSupport::writeFile(root + "/deep.xml", xml);
    TestSupport::writeFile(root + "/deep.json", json);
    for (const char* name : {"/deep.plist", "/deep.xml", "/deep.json"})
        importEach(root + name);

    // Nesting a reader accepts is walked in full.
    auto shallow = ChromiumImporter::marksFromJson(deepJson(500), Mark::Source::Chrome);
    ASSERT_TRUE(shallow);
    EXPECT_EQ(shallow->size(), 500u);
    // 200 folders nested without a leaf give a list that exists but is empty, unlike the refused
    // 100000-deep version.
    auto folders = SafariImporter::marksFromPropertyList(deepXmlPlist(200));
    ASSERT_TRUE(folders);
    EXPECT_TRUE(folders->empty());
    EXPECT_TRUE(PropertyList::parse(deepBinaryPlist(400)));
    // An array that holds itself is refused, not followed.
    std::string cycle = deepBinaryPlist(3);
    // The third array, i = 2, starts at 8 + 2 * 5 = 18 and holds its reference in bytes 19 to 22
    // as 00 00 00 03; zeroing byte 22 makes it refer to object 0.
    cycle[8 + 3 * 5 - 1] = 0; // the third array refers back to the first
    EXPECT_FALSE(PropertyList::parse(cycle));
}

TEST(PropertyListHostileInput, RefusesWhatTheReaderWouldAbortOn) {
    // A binary string holding a NUL character: libplist asserts on it.
    std::string nul = "bplist00";
    nul += std::string("\x52"
                       "a\0",
                       3);
    // The offset table is the single byte at index 11, pointing at the object at offset 8; the
    // trailer gives one-byte offsets and references, one object, top object 0 and the table at 11.
    nul += '\x08';
    nul.append(6, '\0');
    nul += std::string("\x01\x01", 2);
    bigEndian(nul, 1, 8);
    bigEndian(nul, 0, 8);
    bigEndian(nul, 11, 8);
    EXPECT_FALSE(PropertyList::parse(nul));
    // Index 10 is the string's second character; replacing the NUL with 'b' makes the same bytes a
    // valid list holding "ab".
    nul[10] = 'b';
    EXPECT_EQ(PropertyList::parse(nul), Value("ab"));
    // A date far beyond what a time point holds.
    EXPECT_FALSE(PropertyList::parse("<?xml version=\"1.0\"?><plist version=\"1.0\">"
                                     "<date>1012-01-01T00:00:00Z</date></plist>"));
}

TEST_F(ImporterBadInputTest, AHugeFileEndsEachImportOnce) {
    // 200 MB without a single useful byte: a sparse file of zeros.
    std::string path = root + "/huge";
    TestSupport::writeFile(path, "");
    std::filesystem::resize_file(path, 200ull * 1024 * 1024);
    importEach(path);
}

// The hand-made samples in the browsers' formats (tests/fixtures/samples).
TEST_F(ImporterBadInputTest, SharedSamplesGiveMarks) {
    // Copies a sample into the sandbox root under its bare file name and returns that path; a
    // missing sample fails the expectation with its path.
    auto copy = [&](const std::string& file) {
        std::string from = TestSupport::fixture("samples/" + file);
        EXPECT_TRUE(FileManager::fileExists(from)) << from;
        std::string to = root + "/" + std::filesystem::path(file).filename().string();
        TestSupport::writeFile(to, TestSupport::readFile(from));
        return to;
    };
    for (const char* file : {"chrome/Bookmarks", "chrome/Bookmarks.legacy"}) {
        ImportRun run;
        auto chrome = std::make_shared<ChromiumImporter>(copy(file), Mark::Source::Chrome);
        run.run(*chrome);
        ASSERT_TRUE(run.marks) << file;
        EXPECT_FALSE(run.marks->empty()) << file;
    }
    for (const char* file : {"safari/Bookmarks.plist", "safari/Bookmarks.xml.plist"}) {
        ImportRun run;
        SafariImporter::readSafariBookmarks(copy(file), run.completion());
        ASSERT_TRUE(run.marks) << file;
        EXPECT_FALSE(run.marks->empty()) << file;
    }
    ImportRun firefox;
    FirefoxImporter firefoxImporter(copy("firefox/weave/bookmarks.sqlite"));
    firefox.run(firefoxImporter);
    ASSERT_TRUE(firefox.marks);
    EXPECT_FALSE(firefox.marks->empty());
    ImportRun tabs;
    const std::string cloudTabs = copy("safari/CloudTabs.db");
    tabs.run([&](auto completion) { iCloudTabsImporter::importDatabase(cloudTabs, completion); });
    ASSERT_TRUE(tabs.marks);
    EXPECT_FALSE(tabs.marks->empty());
}
