// Open, copy and web search from the search window, with the real bookmark
// index filled from a custom bookmarks file and the real settings file.
#include "interface/search/JumpWindowController.h"
#include "interface/template/InputWindowController.h"
#include "platform/desktop/Pasteboard.h"
#include "platform/files/UserDefaults.h"
#include "support/BookmarksSupport.h"
#include "support/PasteboardRead.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QTest>

#include <string>
#include <vector>

namespace {

using TestSupport::loadCustomBookmarks;
using TestSupport::runUntil;

// Open holds one stored recent-open entry, reduced to its URL and title so that whole lists can be
// compared with ==. The entry's date is left out here and is read separately through
// dateOfRecentOpen.
struct Open {
    std::string url;
    std::string title;
    bool operator==(const Open&) const = default;
};

// Lets gtest print an Open as "{url, title}" when an expectation on a list of them fails.
std::ostream& operator<<(std::ostream& out, const Open& open) {
    return out << "{" << open.url << ", " << open.title << "}";
}

// Each test starts from the sandbox that SandboxTest sets up. The fixture owns one search window
// controller and one template input window, both living for the whole test.
class JumpWindowActionsTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Template bookmarks are handed to this input window. The template test reads its URL and
        // text fields after pressing Return.
        controller.inputWindowController = &input;
    }

    // Shows the search window in Browser mode after focus has moved to another window and the
    // index has stopped refreshing, so the listed marks match the bookmarks most recently loaded.
    void show() {
        // Another window takes the focus in between, as a window manager does
        // when a window hides.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        runUntil([&] { return elsewhere.isActiveWindow(); });
        // Hiding the window can start an index refresh. Listing marks before that refresh ends
        // could show what the index held before the last loadCustomBookmarks.
        ASSERT_TRUE(runUntil([&] { return !Bookmarks::shared().isRefreshing(); }));
        controller.mode = JumpWindowController::Mode::Browser;
        controller.showWindow(nullptr);
        ASSERT_TRUE(runUntil([&] { return controller.window()->isActiveWindow(); }));
    }

    // Types a query into an emptied field, as the user does.
    void search(const std::string& query) {
        // The window keeps its query between showings, so the field is cleared first to make the
        // typed text the whole query.
        controller.searchField->clear();
        QTest::keyClicks(controller.searchField, QString::fromStdString(query));
    }

    // Shows the window, searches and presses Return in the field.
    void openFirstMatch(const std::string& query) {
        show();
        search(query);
        // If no row is selected, Return in the field opens the first row, as the first test
        // checks. Opening hides the window.
        QTest::keyClick(controller.searchField, Qt::Key_Return);
        EXPECT_FALSE(controller.window()->isVisible());
    }

    // The counter is stored per exact URL under "useCount-" followed by that URL. The tests expect
    // a key that was never written to read as 0.
    static std::int64_t useCount(const std::string& url) {
        return UserDefaults::standard().integerForKey("useCount-" + url);
    }

    static std::vector<Open> recentOpens() {
        std::vector<Open> opens;
        auto stored = UserDefaults::standard().arrayForKey("recentOpens");
        if (!stored)
            return opens;
        for (const Value& entry : *stored) {
            const Value* url = entry.find("url");
            const Value* title = entry.find("title");
            opens.push_back({url && url->asString() ? *url->asString() : "<none>",
                             title && title->asString() ? *title->asString() : "<none>"});
        }
        return opens;
    }

    // Unchecked: the caller must know that "recentOpens" exists, that index is in range, and that
    // the entry has a date.
    static Value::Date dateOfRecentOpen(std::size_t index) {
        return *UserDefaults::standard()
                    .arrayForKey("recentOpens")
                    ->at(index)
                    .find("date")
                    ->asDate();
    }

    InputWindowController input;
    JumpWindowController controller;
};

// With nothing selected, Return opens row 0. Down from the field selects row 0, and two more Downs
// reach row 2. The newest open goes to the front of the recent list.
TEST_F(JumpWindowActionsTest, ReturnOpensTheSelectedRowOrElseTheFirst) {
    loadCustomBookmarks("Alpha,https://alpha.example/\nBeta,https://beta.example/\n"
                        "Gamma,https://gamma.example/\n");
    show();
    ASSERT_EQ(controller.tableView->numberOfRows(), 3);
    ASSERT_EQ(controller.tableView->selectedRow(), -1);
    // Copied before Return, because the expectations need the mark as it was listed when it was
    // opened.
    const Mark first = controller.marks[0];
    QTest::keyClick(controller.searchField, Qt::Key_Return);
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(useCount(first.url), 1);
    EXPECT_EQ(recentOpens(), (std::vector<Open>{{first.url, first.title}}));

    // Down into the list, down twice more, Return there.
    show();
    QTest::keyClick(controller.searchField, Qt::Key_Down);
    QTest::keyClick(controller.tableView, Qt::Key_Down);
    QTest::keyClick(controller.tableView, Qt::Key_Down);
    ASSERT_EQ(controller.tableView->selectedRow(), 2);
    const Mark third = controller.marks[2];
    // Makes sure the second open reaches a different bookmark, so the two useCount checks cannot
    // both be satisfied by one URL.
    ASSERT_NE(third.url, first.url);
    QTest::keyClick(controller.tableView, Qt::Key_Return);
    EXPECT_FALSE(controller.window()->isVisible());
    EXPECT_EQ(useCount(third.url), 1);
    EXPECT_EQ(recentOpens(),
              (std::vector<Open>{{third.url, third.title}, {first.url, first.title}}));
}

// With no rows, Return and copy only hide the window. No useCount key and no recentOpens key may
// appear.
TEST_F(JumpWindowActionsTest, AnEmptyListOnlyClosesTheWindow) {
    loadCustomBookmarks("Alpha,https://alpha.example/\n");
    show();
    search("nothing matches this");
    ASSERT_EQ(controller.tableView->numberOfRows(), 0);
    QTest::keyClick(controller.searchField, Qt::Key_Return);
    EXPECT_FALSE(controller.window()->isVisible());

    show();
    controller.copySelectedURL();
    EXPECT_FALSE(controller.window()->isVisible());

    for (const auto& [key, value] : UserDefaults::standard().persistentDomain())
        EXPECT_NE(key.rfind("useCount-", 0), 0u) << key;
    EXPECT_FALSE(UserDefaults::standard().valueForKey("recentOpens"));
}

// The sequence Daily, Other, Daily gives the paper URL a count of 2. Daily gets one entry, moved
// back to the front with a date no earlier than its first one, not a second entry.
TEST_F(JumpWindowActionsTest, OpensOfOneBookmarkShareAnEntryAndOfOneUrlShareACount) {
    loadCustomBookmarks("Daily news,https://paper.example/\nWeekly news,https://paper.example/\n"
                        "Other,https://other.example/\n");
    openFirstMatch("daily");
    const Value::Date firstDate = dateOfRecentOpen(0);
    openFirstMatch("other");
    openFirstMatch("daily");
    EXPECT_EQ(useCount("https://paper.example/"), 2);
    EXPECT_EQ(recentOpens(), (std::vector<Open>{{"https://paper.example/", "Daily news"},
                                                {"https://other.example/", "Other"}}));
    // Compared with >= because two opens can fall within one tick of the clock.
    EXPECT_GE(dateOfRecentOpen(0), firstDate);
    EXPECT_GE(dateOfRecentOpen(0), dateOfRecentOpen(1));

    // The same URL under another title: a second entry, one shared count.
    openFirstMatch("weekly");
    EXPECT_EQ(useCount("https://paper.example/"), 3);
    EXPECT_EQ(recentOpens(), (std::vector<Open>{{"https://paper.example/", "Weekly news"},
                                                {"https://paper.example/", "Daily news"},
                                                {"https://other.example/", "Other"}}));
}

// Eleven bookmarks, Site 100 to Site 110, are opened in order. The list keeps the ten newest, from
// s10 down to s1. s0 leaves the list, but its count of 1 stays.
TEST_F(JumpWindowActionsTest, TheEleventhOpenDropsTheOldest) {
    std::string lines;
    for (int i = 0; i <= 10; ++i)
        lines +=
            "Site " + std::to_string(100 + i) + ",https://s" + std::to_string(i) + ".example/\n";
    loadCustomBookmarks(lines);
    for (int i = 0; i <= 10; ++i)
        openFirstMatch("Site " + std::to_string(100 + i));
    std::vector<Open> expected;
    for (int i = 10; i >= 1; --i)
        expected.push_back(
            {"https://s" + std::to_string(i) + ".example/", "Site " + std::to_string(100 + i)});
    EXPECT_EQ(recentOpens(), expected);
    EXPECT_EQ(useCount("https://s0.example/"), 1);
}

// A bookmark whose URL holds two [?] placeholders opens the input window, kept on top, with one
// text field per placeholder. It is counted and recorded under the unfilled template URL.
TEST_F(JumpWindowActionsTest, ATemplateGoesToTheTemplateWindowAndIsCountedAsItStands) {
    loadCustomBookmarks("Find,find:q=[?]&lang=[?]\n");
    openFirstMatch("find");
    EXPECT_TRUE(input.window()->isVisible());
    EXPECT_TRUE(input.window()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(input.urlStr, "find:q=[?]&lang=[?]");
    EXPECT_EQ(input.textFields.size(), 2u);
    EXPECT_TRUE(runUntil([&] { return input.window()->isActiveWindow(); }));
    EXPECT_EQ(useCount("find:q=[?]&lang=[?]"), 1);
    EXPECT_EQ(recentOpens(), (std::vector<Open>{{"find:q=[?]&lang=[?]", "Find"}}));
}

// Nothing is opened for a URL that does not parse or a script, so nothing is
// counted or recorded either.
TEST_F(JumpWindowActionsTest, WhatOpensNothingIsNeitherCountedNorRecorded) {
    // The spaced URL and the javascript: one are both expected to open nothing.
    loadCustomBookmarks("Spaced,https://x.example/a b\nScript,javascript:void(0)\n");
    openFirstMatch("spaced");
    openFirstMatch("script");
    EXPECT_EQ(useCount("https://x.example/a b"), 0);
    EXPECT_EQ(useCount("javascript:void(0)"), 0);
    EXPECT_EQ(recentOpens(), std::vector<Open>{});
}

// Setting marks and calling reloadData bypasses the index. This Memory mark has no title set, and
// it is recorded with an empty title rather than a missing one.
TEST_F(JumpWindowActionsTest, ARememberedUrlIsRecordedWithAnEmptyTitle) {
    show();
    Mark memory;
    memory.url = "https://copied.example/";
    memory.source = Mark::Source::Memory;
    controller.marks = {memory};
    controller.reloadData();
    QTest::keyClick(controller.searchField, Qt::Key_Return);
    EXPECT_EQ(recentOpens(), (std::vector<Open>{{"https://copied.example/", ""}}));
}

// Each stored value of the wrong shape is replaced by a list holding only the new open. The shapes
// are a string, a dictionary, an array containing a number, and an array containing an array.
TEST_F(JumpWindowActionsTest, StoredRecentOpensOfTheWrongShapeAreReplaced) {
    loadCustomBookmarks("Alpha,https://alpha.example/\n");
    const Value::Dictionary good{{"url", Value("https://old.example/")}, {"title", Value("Old")}};
    const std::vector<Value> wrongShapes{
        Value("a text"), Value(Value::Dictionary{{"url", Value("x")}}),
        Value(Value::Array{Value(good), Value(5)}), Value(Value::Array{Value(Value::Array{})})};
    for (const Value& stored : wrongShapes) {
        UserDefaults::standard().setValue("recentOpens", stored);
        openFirstMatch("alpha");
        EXPECT_EQ(recentOpens(), (std::vector<Open>{{"https://alpha.example/", "Alpha"}}));
    }

    // Entries of the right shape but odd contents stay; only a true twin goes.
    const Value odd(
        Value::Dictionary{{"url", Value("https://alpha.example/")}, {"title", Value(7)}});
    const Value bare(Value::Dictionary{});
    const Value twin(Value::Dictionary{{"url", Value("https://alpha.example/")},
                                       {"title", Value("Alpha")},
                                       {"date", Value(Value::Date{})}});
    const Value otherCase(
        Value::Dictionary{{"url", Value("https://alpha.example/")}, {"title", Value("ALPHA")}});
    UserDefaults::standard().setValue("recentOpens",
                                      Value(Value::Array{odd, twin, bare, otherCase}));
    openFirstMatch("alpha");
    auto stored = UserDefaults::standard().arrayForKey("recentOpens");
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 4u);
    EXPECT_EQ((*stored)[1], odd);
    EXPECT_EQ((*stored)[2], bare);
    EXPECT_EQ((*stored)[3], otherCase);
    EXPECT_EQ(recentOpens()[0], (Open{"https://alpha.example/", "Alpha"}));
}

// Twins are found after Unicode normalization. The stored decomposed entry is removed, and the
// list keeps one entry spelled as in the bookmark.
TEST_F(JumpWindowActionsTest, ATwinWrittenInAnotherUnicodeFormIsStillATwin) {
    // The bookmark in composed form; the stored entry spells title and URL
    // with a combining accent, as another source may hand them over.
    loadCustomBookmarks("Caf\u00e9 menu,https://x.example/caf\u00e9\n");
    const Value decomposed(Value::Dictionary{{"url", Value("https://x.example/cafe\u0301")},
                                             {"title", Value("Cafe\u0301 menu")},
                                             {"date", Value(Value::Date{})}});
    UserDefaults::standard().setValue("recentOpens", Value(Value::Array{decomposed}));
    openFirstMatch("menu");
    EXPECT_EQ(recentOpens(),
              (std::vector<Open>{{"https://x.example/caf\u00e9", "Caf\u00e9 menu"}}));
}

TEST_F(JumpWindowActionsTest, CopyPutsOnlyTheUrlOnTheClipboardAndLeavesNoTrace) {
    loadCustomBookmarks("Alpha,https://alpha.example/\nBeta,https://beta.example/\n");
    show();
    search("beta");
    controller.copySelectedURL();
    EXPECT_FALSE(controller.window()->isVisible());
    // Filtering selects row 0 of the single match, so copy takes beta's URL.
    EXPECT_EQ(PasteboardRead::now().string, "https://beta.example/");
    EXPECT_EQ(useCount("https://beta.example/"), 0);
    EXPECT_FALSE(UserDefaults::standard().valueForKey("recentOpens"));
}

TEST_F(JumpWindowActionsTest, WebSearchLeavesNoTraceAndNeedsNoList) {
    loadCustomBookmarks("Alpha,https://alpha.example/\n");
    // Control+Return is expected to close the window for a blank query, a matching one and a
    // non-matching one alike, without counting or recording anything.
    for (const char* query : {"   ", "alpha", "nothing at all"}) {
        show();
        search(query);
        QTest::keyClick(controller.searchField, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_FALSE(controller.window()->isVisible()) << query;
    }
    EXPECT_EQ(useCount("https://alpha.example/"), 0);
    EXPECT_FALSE(UserDefaults::standard().valueForKey("recentOpens"));
}

// Counts and recent opens are read back from the settings file by a separate process, so they must
// have been written out, not just held in this process.
TEST_F(JumpWindowActionsTest, CountsAndRecentOpensOutliveTheProcess) {
    loadCustomBookmarks("Alpha,https://alpha.example/\nBeta,https://beta.example/\n");
    openFirstMatch("alpha");
    openFirstMatch("alpha");
    openFirstMatch("beta");

    // A new process reads the settings file afresh.
    QProcess reader;
    // The reader prints one line per key. The counts come first, then the recent entries newest
    // first as "url title": alpha was opened twice and beta once, last.
    reader.start(
        QStringLiteral(QM_BINARY_DIR "/tests/settings_reader"),
        {"useCount-https://alpha.example/", "useCount-https://beta.example/", "recentOpens"});
    // A 30-second limit makes a hung reader fail the test instead of stalling it.
    ASSERT_TRUE(reader.waitForFinished(30000));
    EXPECT_EQ(reader.readAllStandardOutput().toStdString(),
              "2\n1\nhttps://beta.example/ Beta\nhttps://alpha.example/ Alpha\n");
}

} // namespace
