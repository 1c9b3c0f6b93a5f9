#include "collection/importers/ChromiumImporter.h"
#include "ImportRun.h"
#include "collection/index/SourceTable.h"
#include "platform/files/Json.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/MachineMemory.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <random>

using Source = Mark::Source;
using ChromiumImporterTest = SandboxTest;

TEST_F(ChromiumImporterTest, ReadsRootsInOrderBreadthFirstWithEachBrowsersSource) {
    std::string path = TestSupport::fixture("chrome/Bookmarks");
    // Each browser's importer as the source table makes it.
    std::vector<Source> sources{Source::Chrome, Source::Brave, Source::Edge};
    std::vector<std::shared_ptr<BookmarksImporter>> importers;
    for (Source source : sources)
        importers.push_back(SourceTable::standard().find(source)->makeImporter(path));
    for (std::size_t i = 0; i < importers.size(); ++i) {
        ImportRun run;
        run.run(*importers[i]);
        ASSERT_TRUE(run.marks);
        EXPECT_EQ(
            titlesAndUrls(*run.marks),
            (std::vector<std::string>{
                "Other Top|https://other.example/top", "Other Nested|https://other.example/nested",
                "Bar One|https://bar.example/one", "Bar Two|https://bar.example/two",
                "Deep Tool|https://tools.example/", "Deepest|https://deep.example/",
                "Phone|https://phone.example/"}));
        for (const auto& mark : *run.marks) {
            EXPECT_EQ(mark.source, sources[i]);
            EXPECT_FALSE(mark.deviceUUID);
            EXPECT_TRUE(mark.combinedSources.empty());
            EXPECT_FALSE(mark.date);
        }
    }
}

TEST(ChromiumWalk, PassesOverNodesAndRootsOfTheWrongKind) {
    struct Case {
        const char* json;
        std::optional<std::vector<std::string>> marks;
    };
    using L = std::vector<std::string>;
    const Case cases[] = {
        {R"({"roots":{"custom_root":{"children":[{"name":"A","url":"a"}]}}})", L{}},
        {R"({"checksum":"x"})", std::nullopt},
        {R"({"roots":[]})", std::nullopt},
        {R"([{"roots":{}}])", std::nullopt},
        {R"({"roots":{"other":{"children":[)", std::nullopt},
        {"", std::nullopt},
        // A root that is no object, or whose children are no array, adds nothing.
        {R"({"roots":{"other":[{"name":"X","url":"x"}],"bookmark_bar":{"children":{}},
            "synced":{"children":[{"name":"S","url":"s"}]}}})",
         L{"S|s"}},
        // No mark without a string name and a string url; children are walked all the same.
        {R"({"roots":{"other":{"children":[
            {"name":"N","url":5,"children":[{"name":"C","url":"c"}]},
            {"url":"x","children":[{"name":"D","url":"d"}]},
            {"name":null,"url":"y"},{"name":"E","url":"e","children":"none"}]}}})",
         L{"E|e", "C|c", "D|d"}},
        // A bookmark with children is a mark and a folder.
        {R"({"roots":{"other":{"children":[{"name":"P","url":"p","type":"folder",
            "children":[{"name":"Q","url":"q"}]}]}}})",
         L{"P|p", "Q|q"}},
        // Roots themselves never yield a mark; escapes and spaces are kept as written.
        {R"({"roots":{"synced":{"name":"R","url":"r","children":[
            {"name":" a\u003Cb ","url":"https://x/?q=\"1\""}]}}})",
         L{" a<b |https://x/?q=\"1\""}},
    };
    for (const auto& c : cases) {
        auto marks = ChromiumImporter::marksFromJson(c.json, Source::Chrome);
        ASSERT_EQ(marks.has_value(), c.marks.has_value()) << c.json;
        if (marks) {
            EXPECT_EQ(titlesAndUrls(*marks), *c.marks) << c.json;
        }
    }
}

TEST_F(ChromiumImporterTest, MissingFileOrReleasedImporterGivesNoList) {
    ImportRun missing;
    ChromiumImporter gone(root + "/no such profile/Bookmarks", Source::Chrome);
    missing.run(gone);
    EXPECT_FALSE(missing.marks);

    // Hold every pool thread so the read cannot start before the owner lets go.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    int threads = QThreadPool::globalInstance()->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        Dispatch::global([released] { released.wait(); });
    auto importer = std::make_shared<ChromiumImporter>(TestSupport::fixture("chrome/Bookmarks"),
                                                       Source::Chrome);
    ImportRun run;
    importer->getBookmarks(run.completion());
    importer.reset();
    release.set_value();
    ASSERT_TRUE(TestSupport::runUntil([&] { return run.calls.load() > 0; }));
    QThreadPool::globalInstance()->waitForDone();
    std::lock_guard guard(run.lock); // the completion's last step comes first
    EXPECT_EQ(run.calls.load(), 1);
    EXPECT_FALSE(run.marks);
}

// A file over the fixed 512 MiB bound of before, as a million bookmarks in
// Chrome's layout make, is read (the bound follows the machine's memory); one
// over the bound is refused, and said so once on standard error.
TEST_F(ChromiumImporterTest, ALargeFileIsReadAndOneTooLargeForTheMachineIsNamedOnce) {
    const std::size_t oldBound = std::size_t(512) << 20;
    if (MachineMemory::physicalBytes() / 4 < oldBound + (std::size_t(32) << 20))
        GTEST_SKIP() << "the machine has too little memory for a file this large";
    const std::string large = root + "/Large";
    {
        std::string head = TestSupport::readFile(TestSupport::fixture("chrome/Bookmarks"));
        std::FILE* out = std::fopen(large.c_str(), "wb");
        ASSERT_TRUE(out);
        std::fwrite(head.data(), 1, head.size(), out);
        // JSON allows any amount of white space after the value.
        const std::string spaces(std::size_t(1) << 20, ' ');
        for (std::size_t written = head.size(); written <= oldBound; written += spaces.size())
            std::fwrite(spaces.data(), 1, spaces.size(), out);
        std::fclose(out);
    }
    auto marks = ChromiumImporter::readFile(large, Mark::Source::Chrome);
    ASSERT_TRUE(marks);
    EXPECT_GT(marks->size(), 5u);
    std::filesystem::remove(large);

    // Too large: a sparse file, refused by its size before any byte is read.
    const std::string huge = root + "/Huge";
    TestSupport::writeFile(huge, "");
    std::filesystem::resize_file(huge, ChromiumImporter::maxFileBytes() + 1);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ChromiumImporter::readFile(huge, Mark::Source::Chrome));
    EXPECT_FALSE(ChromiumImporter::readFile(huge, Mark::Source::Chrome));
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(huge), std::string::npos) << said;
}

namespace {

// The marks of a document as a whole parsed document gives them: the roots
// "other", "bookmark_bar" and "synced", each walked breadth-first.
std::optional<std::vector<std::pair<std::string, std::string>>>
walkedAsParsed(const std::string& json) {
    auto parsed = Json::parse(json);
    if (!parsed)
        return std::nullopt;
    auto roots = parsed->root()["roots"].object();
    if (!roots)
        return std::nullopt;
    std::vector<std::pair<std::string, std::string>> marks;
    for (const char* name : {"other", "bookmark_bar", "synced"}) {
        auto children = (*roots)[name].objectOrEmpty()["children"].array();
        if (!children)
            continue;
        std::vector<Json::Value> work(children->begin(), children->end());
        for (std::size_t next = 0; next < work.size(); ++next) {
            Json::Value node = work[next];
            auto title = node["name"].string();
            auto url = node["url"].string();
            if (title && url)
                marks.emplace_back(*title, *url);
            if (auto nested = node["children"].array())
                work.insert(work.end(), nested->begin(), nested->end());
        }
    }
    return marks;
}

// A random document of Chromium's shape, with what real and damaged files
// hold: escapes in keys and strings, names and URLs that are no strings,
// repeated members, elements that are no objects, folders within folders,
// members nobody reads (with marks-like objects inside), and sometimes a
// damaged end.
std::string randomDocument(std::mt19937& random) {
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
    const std::vector<std::string> strings = {
        R"("plain")",
        R"("caf\u00e9 \"quoted\" \\ back")",
        R"("line\nbreak\ttab")",
        "\"\xE4\xB8\xAD\xE6\x96\x87 \xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\"",
        R"("\ud83d\ude00")",
        R"("https://example.com/?q=[?]")",
        R"("")"};
    const std::vector<std::string> others = {"42", "null", "true", "[]", "{}", R"(["x"])"};
    const std::vector<std::string> nameKeys = {R"("name")", R"("na\u006de")"};
    std::function<std::string(int)> node = [&](int depth) -> std::string {
        std::vector<std::string> members;
        const std::size_t count = pick(6);
        for (std::size_t i = 0; i < count; ++i) {
            switch (pick(6)) {
            case 0:
            case 1:
                members.push_back(
                    nameKeys[pick(2)] + ":" +
                    (pick(5) ? strings[pick(strings.size())] : others[pick(others.size())]));
                break;
            case 2:
            case 3:
                members.push_back(R"("url":)" + (pick(5) ? strings[pick(strings.size())]
                                                         : others[pick(others.size())]));
                break;
            case 4: {
                std::string children = R"("children":[)";
                const std::size_t n = depth < 4 ? pick(4) : 0;
                for (std::size_t c = 0; c < n; ++c)
                    children +=
                        (c ? "," : "") + (pick(6) ? node(depth + 1) : others[pick(others.size())]);
                members.push_back(pick(8) ? children + "]" : R"("children":"none")");
                break;
            }
            default:
                members.push_back(R"("meta_info":{"name":"x","url":"y","children":[{"name":)"
                                  R"("a","url":"b"}]},"date_added":"13300000000000000")");
            }
        }
        std::string out = "{";
        for (std::size_t i = 0; i < members.size(); ++i)
            out += (i ? ",\n " : "") + members[i];
        return out + "}";
    };
    std::string roots;
    for (const char* root : {"bookmark_bar", "other", "synced", "other"}) {
        if (pick(4) == 0)
            continue;
        roots += (roots.empty() ? "" : ",") + std::string("\"") + root +
                 "\":" + (pick(10) ? node(0) : std::string("7"));
    }
    std::string document = R"({"checksum":"abc","roots":{)" + roots + R"(},"version":1})";
    switch (pick(20)) {
    case 0:
        return document.substr(0, pick(document.size()));
    case 1:
        return document + " trailing";
    case 2:
        return R"({"version":1})";
    default:
        return document;
    }
}

} // namespace

TEST_F(ChromiumImporterTest, OnePassReadGivesWhatTheParsedDocumentGives) {
    std::mt19937 random(2026);
    int compared = 0;
    for (int round = 0; round < 2000; ++round) {
        const std::string document = randomDocument(random);
        SCOPED_TRACE(document);
        auto expected = walkedAsParsed(document);
        auto marks = ChromiumImporter::marksFromJson(document, Source::Brave);
        ASSERT_EQ(marks.has_value(), expected.has_value());
        if (!marks)
            continue;
        std::vector<std::pair<std::string, std::string>> got;
        for (const Mark& mark : *marks) {
            EXPECT_EQ(mark.source, Source::Brave);
            got.emplace_back(mark.title, mark.url);
        }
        ASSERT_EQ(got, *expected);
        compared += !got.empty();
    }
    // Many documents hold marks.
    EXPECT_GT(compared, 200);
}
