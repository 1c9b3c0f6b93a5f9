// Browser mode of the search window against the real bookmark index, filled
// from a custom bookmarks file.
#include "collection/index/Bookmarks.h"
#include "collection/model/Constants.h"
#include "interface/search/JumpWindowController.h"
#include "platform/files/UserDefaults.h"
#include "support/BookmarksSupport.h"
#include "support/TestSupport.h"

#include <QTest>
#include <QTimer>

#include <optional>
#include <string>
#include <vector>

class JumpWindowBrowserTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        TestSupport::writeFile(Constants::customBookmarksFileURL(),
                               "Zebra,https://zebra.example/\n"
                               "apple,https://apple.example/\n"
                               "Night Hawk,https://hawk.example/graphs\n"
                               "Daily news,https://paper.example/\n");
        UserDefaults::standard().setInteger("useCount-https://apple.example/", 3);
        TestSupport::refreshIndex();
    }

    void show(JumpWindowController::Mode mode) {
        // Another window takes the focus in between, as a window manager does
        // when a window hides.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        TestSupport::runUntil([&] { return elsewhere.isActiveWindow(); });
        // Closing the window refreshed the index; the importers read on the
        // pool, so let that refresh end before the window lists the marks.
        TestSupport::runUntil([] { return !Bookmarks::shared().isRefreshing(); });
        controller.mode = mode;
        controller.showWindow(nullptr);
        ASSERT_TRUE(TestSupport::runUntil([&] { return controller.window()->isActiveWindow(); }));
    }

    std::vector<std::string> titles() const {
        std::vector<std::string> out;
        for (const auto& m : controller.marks)
            out.push_back(m.title);
        return out;
    }

    JumpWindowController controller;
};

TEST_F(JumpWindowBrowserTest, ListsTheRankedIndexAndFiltersAsTheUserTypes) {
    show(JumpWindowController::Mode::Browser);
    EXPECT_EQ(controller.searchField->placeholderText(), "Search for Bookmark");
    EXPECT_EQ(titles(), (std::vector<std::string>{"apple", "Daily news", "Night Hawk", "Zebra"}));
    EXPECT_EQ(controller.tableView->numberOfRows(), 4);
    EXPECT_TRUE(controller.searchField->hasFocus());

    QTest::keyClicks(controller.searchField, "  NEWS ");
    EXPECT_EQ(controller.filter, "NEWS");
    EXPECT_EQ(titles(), std::vector<std::string>{"Daily news"});
    EXPECT_EQ(controller.tableView->selectedRow(), 0);

    controller.searchField->clear();
    QTest::keyClicks(controller.searchField, " \t ");
    EXPECT_EQ(controller.filter, std::nullopt);
    EXPECT_EQ(titles().size(), 4u);
}

TEST_F(JumpWindowBrowserTest, QueryAndSelectionStayForTheNextShowing) {
    show(JumpWindowController::Mode::Browser);
    QTest::keyClicks(controller.searchField, "e");
    ASSERT_GE(controller.marks.size(), 3u);
    QTest::keyClick(controller.searchField, Qt::Key_Down);
    QTest::keyClick(controller.tableView, Qt::Key_Down);
    QTest::keyClick(controller.tableView, Qt::Key_Down);
    ASSERT_EQ(controller.tableView->selectedRow(), 2);
    controller.close();

    // Shown again without typing: the same row index stays selected.
    show(JumpWindowController::Mode::Browser);
    EXPECT_EQ(controller.searchField->text(), "e");
    EXPECT_EQ(controller.searchField->selectedText(), "e"); // typing replaces it
    EXPECT_EQ(controller.tableView->selectedRow(), 2);

    // The query typed in Browser mode applies at once in Memory mode.
    show(JumpWindowController::Mode::Memory);
    EXPECT_EQ(controller.searchField->placeholderText(), "Search for Memory URL");
    EXPECT_EQ(controller.filter, "e");
    for (const auto& m : controller.marks)
        EXPECT_EQ(m.source, Mark::Source::Memory);
}

TEST_F(JumpWindowBrowserTest, LosingFocusClosesTheWindowAndRefreshesTheIndex) {
    show(JumpWindowController::Mode::Browser);
    TestSupport::writeFile(Constants::customBookmarksFileURL(), "Fresh,https://fresh.example/\n");
    // The list is not live: it shows what the index held when it was shown.
    EXPECT_EQ(controller.marks.size(), 4u);

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(TestSupport::runUntil([&] { return !controller.window()->isVisible(); }));
    ASSERT_TRUE(TestSupport::runUntil([&] {
        return !Bookmarks::shared().isRefreshing() && Bookmarks::shared().markCount() == 1;
    }));
    show(JumpWindowController::Mode::Browser);
    EXPECT_EQ(titles(), std::vector<std::string>{"Fresh"});

    // The window's own close (as every action does first) refreshes too.
    TestSupport::writeFile(Constants::customBookmarksFileURL(), "A,https://a/\nB,https://b/\n");
    controller.close();
    EXPECT_TRUE(TestSupport::runUntil([&] {
        return !Bookmarks::shared().isRefreshing() && Bookmarks::shared().markCount() == 2;
    }));
}

TEST_F(JumpWindowBrowserTest, AnOpenWindowFollowsTheIndexAndKeepsItsSelection) {
    show(JumpWindowController::Mode::Browser);
    ASSERT_EQ(controller.tableView->numberOfRows(), 4);
    QTest::keyClick(controller.searchField, Qt::Key_Down);
    QTest::keyClick(controller.tableView, Qt::Key_Down);
    QTest::keyClick(controller.tableView, Qt::Key_Down);
    ASSERT_EQ(titles()[controller.tableView->selectedRow()], "Night Hawk");

    // Marks arrive while the window is open and nothing is typed: a new one
    // ranks above the selected row.
    TestSupport::writeFile(Constants::customBookmarksFileURL(),
                           "Zebra,https://zebra.example/\n"
                           "apple,https://apple.example/\n"
                           "Aardvark,https://aardvark.example/\n"
                           "Night Hawk,https://hawk.example/graphs\n"
                           "Daily news,https://paper.example/\n");
    Bookmarks::shared().refresh();
    EXPECT_TRUE(TestSupport::runUntil([&] { return controller.tableView->numberOfRows() == 5; }));
    EXPECT_EQ(titles(),
              (std::vector<std::string>{"apple", "Aardvark", "Daily news", "Night Hawk", "Zebra"}));
    ASSERT_GE(controller.tableView->selectedRow(), 0);
    EXPECT_EQ(titles()[controller.tableView->selectedRow()], "Night Hawk");
    EXPECT_TRUE(controller.window()->isVisible());
}

// The list follows the index the moment a refresh publishes it: the index
// tells the window, which looks at no clock.
TEST_F(JumpWindowBrowserTest, AnOpenWindowListsANewIndexAsItIsPublished) {
    show(JumpWindowController::Mode::Browser);
    ASSERT_EQ(controller.tableView->numberOfRows(), 4);
    TestSupport::writeFile(Constants::customBookmarksFileURL(),
                           "Zebra,https://zebra.example/\n"
                           "Aardvark,https://aardvark.example/\n");
    std::optional<int> rowsWhenDone;
    Bookmarks::shared().refresh([&](bool) { rowsWhenDone = controller.tableView->numberOfRows(); });
    ASSERT_TRUE(TestSupport::runUntil([&] { return rowsWhenDone.has_value(); }));
    EXPECT_EQ(rowsWhenDone, 2);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Aardvark", "Zebra"}));
    for (const QTimer* timer : controller.findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive()) << timer->interval();

    // A closed window lists nothing new until it is shown again.
    controller.close();
    ASSERT_TRUE(TestSupport::runUntil([] { return !Bookmarks::shared().isRefreshing(); }));
    TestSupport::writeFile(Constants::customBookmarksFileURL(), "One,https://one.example/\n");
    rowsWhenDone.reset();
    Bookmarks::shared().refresh([&](bool) { rowsWhenDone = 0; });
    ASSERT_TRUE(TestSupport::runUntil([&] { return rowsWhenDone.has_value(); }));
    EXPECT_EQ(titles(), (std::vector<std::string>{"Aardvark", "Zebra"}));
}
