/*
 * Checks Mark's equality and hashing, which look only at title, URL and source, with titles
 * compared after Unicode normalisation and bad bytes read as U+FFFD. A further test shows what
 * this means in an unordered_set, and another covers a new mark's empty fields and its
 * combinedSources set.
 */
#include "collection/index/Bookmarks.h"
#include "support/BookmarksSupport.h"

#include <gtest/gtest.h>

#include <unordered_set>

using Source = Mark::Source;

using TestSupport::mark;

TEST(MarkTest, EqualityUsesTitleUrlAndSourceOnly) {
    struct Case {
        Mark a, b;
        bool equal;
        const char* what;
    } cases[] = {
        {mark("Tab", "https://x/", Source::CloudTabs, "DEV-1"),
         mark("Tab", "https://x/", Source::CloudTabs, "DEV-2"), true, "device differs"},
        {mark("News", "https://x/", Source::Safari), mark("News", "https://x/", Source::Chrome),
         false, "source differs"},
        {mark("News", "https://x/", Source::Chrome), mark("news", "https://x/", Source::Chrome),
         false, "case differs"},
        {mark("Caf\xC3\xA9", "https://x/", Source::Custom),
         mark("Cafe\xCC\x81", "https://x/", Source::Custom), true, "canonical equivalents"},
        {mark("a", "https://x/", Source::Custom), mark("a", "https://x", Source::Custom), false,
         "trailing slash"},
        {mark("T\xFF", "https://x/", Source::Hook),
         mark("T\xEF\xBF\xBD", "https://x/", Source::Hook), true, "a bad byte reads as U+FFFD"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        if (c.equal) {
            // Equal marks must hash alike, or an unordered_set could hold both.
            EXPECT_EQ(Mark::Hash{}(c.a), Mark::Hash{}(c.b)) << c.what;
        }
    }
}

TEST(MarkTest, ASetKeepsOneOfEqualMarks) {
    std::unordered_set<Mark> set;
    Mark first = mark("Tab", "https://x/", Source::CloudTabs, "DEV-1");
    first.combinedSources.insert(Source::Safari);
    set.insert(first);
    // Equal to the first despite its other device, so it is dropped.
    set.insert(mark("Tab", "https://x/", Source::CloudTabs, "DEV-2"));
    set.insert(mark("Tab", "https://x/", Source::Safari));
    set.insert(mark("Caf\xC3\xA9", "u", Source::Custom));
    set.insert(mark("Cafe\xCC\x81", "u", Source::Custom));
    // Both CloudTabs marks collapse to one, the Safari mark stays apart because its source
    // differs, and the two canonically equivalent titles count once: 3.
    EXPECT_EQ(set.size(), 3u);
    // Inserting an equal element leaves the stored one in place.
    EXPECT_EQ(set.find(first)->deviceUUID, "DEV-1"); // the first one stays
}

TEST(MarkTest, MadeWithNoDateAndNoCombinedSources) {
    Mark m = mark("t", "u", Source::Chrome);
    EXPECT_FALSE(m.date);
    EXPECT_FALSE(m.deviceUUID);
    EXPECT_TRUE(m.combinedSources.empty());
    m.combinedSources.insert(Source::Memory);
    m.combinedSources.insert(Source::Safari);
    m.combinedSources.insert(Source::Safari);
    // Inserting Safari twice counts once.
    EXPECT_EQ(m.combinedSources.size(), 2);
    // members() keeps a fixed order rather than insertion order: Memory went in first yet comes
    // last.
    EXPECT_EQ(m.combinedSources.members(), (std::vector<Source>{Source::Safari, Source::Memory}));
    // Pins the enum's numeric values, so reordering Source fails here.
    EXPECT_EQ(static_cast<int>(Source::Memory), 8);
    EXPECT_EQ(static_cast<int>(Source::CloudTabs), 7);
}
