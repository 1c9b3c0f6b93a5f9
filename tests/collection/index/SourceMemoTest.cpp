#include "collection/index/SourceMemo.h"
#include "support/BookmarksSupport.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<const PreparedMarks> prepared(const std::vector<std::string>& titles) {
    std::vector<Mark> marks;
    for (const std::string& title : titles)
        marks.push_back(
            TestSupport::mark(title, "https://" + title + ".example/", Mark::Source::Chrome));
    return std::make_shared<const PreparedMarks>(std::move(marks));
}

} // namespace

// A file saved again with the same marks (a browser rewrites its file for
// much besides its bookmarks) gives the marks kept before, under the file's
// new identity: the index then sees the same batch and keeps itself. Other
// marks are kept and given as they are.
TEST(SourceMemo, ARereadWithTheSameMarksGivesTheMarksKeptBefore) {
    SourceMemo memo;
    const SourceMemo::Identity first{std::nullopt}, second{std::nullopt, std::nullopt},
        third{std::nullopt, std::nullopt, std::nullopt};
    auto kept = prepared({"a", "b", "c"});
    EXPECT_EQ(memo.keep("chrome", first, kept), kept);

    auto again = prepared({"a", "b", "c"});
    EXPECT_EQ(memo.keep("chrome", second, again), kept);
    EXPECT_EQ(memo.find("chrome", second), kept);
    EXPECT_EQ(memo.find("chrome", first), nullptr) << "the old identity is gone";

    auto changed = prepared({"a", "b", "d"});
    EXPECT_EQ(memo.keep("chrome", third, changed), changed);
    EXPECT_EQ(memo.find("chrome", third), changed);
    EXPECT_EQ(memo.keep("brave", first, prepared({"a", "b", "d"}))->size(), 3u)
        << "another source keeps its own";
    EXPECT_EQ(memo.find("chrome", third), changed);
}
