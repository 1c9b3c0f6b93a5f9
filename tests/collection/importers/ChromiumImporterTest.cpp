#include "ImportRun.h"
#include "collection/importers/BraveImporter.h"
#include "collection/importers/ChromeImporter.h"
#include "collection/importers/EdgeImporter.h"
#include "platform/runtime/Dispatch.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <future>

using Source = Bookmarks::Mark::Source;
using ChromiumImporterTest = SandboxTest;

TEST_F(ChromiumImporterTest, ReadsRootsInOrderBreadthFirstWithEachBrowsersSource) {
    std::string path = TestSupport::fixture("chrome/Bookmarks");
    std::vector<std::shared_ptr<ChromiumImporter>> importers{std::make_shared<ChromeImporter>(path),
                                                             std::make_shared<BraveImporter>(path),
                                                             std::make_shared<EdgeImporter>(path)};
    std::vector<Source> sources{Source::Chrome, Source::Brave, Source::Edge};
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
    ChromeImporter gone(root + "/no such profile/Bookmarks");
    missing.run(gone);
    EXPECT_FALSE(missing.marks);

    // Hold every pool thread so the read cannot start before the owner lets go.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    int threads = QThreadPool::globalInstance()->maxThreadCount();
    for (int i = 0; i < threads; ++i)
        Dispatch::global([released] { released.wait(); });
    auto importer = std::make_shared<ChromeImporter>(TestSupport::fixture("chrome/Bookmarks"));
    ImportRun run;
    importer->getBookmarks(run.completion());
    importer.reset();
    release.set_value();
    ASSERT_TRUE(TestSupport::runUntil([&] { return run.calls.load() > 0; }));
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_EQ(run.calls.load(), 1);
    EXPECT_FALSE(run.marks);
}
