// The search window's keys: the search field's commands and the list's
// closures, typed into the real window on the offscreen platform.
#include "interface/search/JumpWindowController.h"
#include "platform/files/UserDefaults.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Builds a remembered-URL mark with only the URL and the Memory source set; every other field
// keeps its default.
Mark memoryMark(const std::string& url) {
    Mark m;
    m.url = url;
    m.source = Mark::Source::Memory;
    return m;
}

// Calls back at every paint of the objects it watches.
class PaintWatcher : public QObject {
public:
    explicit PaintWatcher(std::function<void()> onPaint) : painted(std::move(onPaint)) {}
    // Returns false so each paint still reaches the watched widget; the watcher only observes and
    // never swallows the event.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            painted();
        return false;
    }

private:
    std::function<void()> painted;
};

} // namespace

// Each test starts with the window shown and active. The field and table pointers are read only
// after showWindow, because the controller reports no loaded window before its first showing.
class JumpWindowCommandsTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        controller.showWindow(nullptr);
        window = controller.window();
        // Key clicks go to the focused widget, so a window that never becomes active ends the test
        // here instead of letting it run with keys going nowhere.
        ASSERT_TRUE(TestSupport::runUntil([&] { return window->isActiveWindow(); }));
        field = controller.searchField;
        table = controller.tableView;
    }

    // Lists these remembered URLs, as a showing in Memory mode would.
    void listMemory(std::vector<std::string> urls) {
        // The controller's memory list is replaced outright, and its marks are refreshed before
        // the table reloads, so the rows show the new list.
        controller.memoryMarks.clear();
        for (const auto& url : urls)
            controller.memoryMarks.push_back(memoryMark(url));
        controller.refreshMarks();
        controller.reloadData();
    }

    // Shows the window again. The offscreen platform keeps a hidden window as
    // its focus window, so another window takes the focus in between, as a
    // window manager would do.
    void reshow() {
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        // The result is not checked here; callers check for themselves that the search window is
        // active again.
        TestSupport::runUntil([&] { return elsewhere.isActiveWindow(); });
        controller.showWindow(nullptr);
    }

    // One press and release per character, so the field handles each keystroke as a user's typing
    // would.
    void type(QWidget* target, const QString& text) { QTest::keyClicks(target, text); }

    std::vector<std::string> listedURLs() const {
        std::vector<std::string> urls;
        for (const auto& m : controller.marks)
            urls.push_back(m.url);
        return urls;
    }

    JumpWindowController controller;
    QWidget* window = nullptr;
    FuckingSearchField* field = nullptr;
    ArrowTableView* table = nullptr;
};

TEST_F(JumpWindowCommandsTest, TypingFiltersTheMemoryListAndSelectsTheFirstRow) {
    listMemory(
        {"https://news.example/today", "https://mail.example/inbox", "https://NEWS.example/old"});
    // The upper-case query matches both the lower-case and the upper-case host, but not the mail
    // URL.
    type(field, "NEWS");
    EXPECT_EQ(controller.filter, "NEWS");
    // Case is ignored on both sides; only the URL is searched.
    EXPECT_EQ(listedURLs(),
              (std::vector<std::string>{"https://news.example/today", "https://NEWS.example/old"}));
    EXPECT_EQ(table->numberOfRows(), 2);
    EXPECT_EQ(table->selectedRow(), 0);

    // In order but not together: a substring search finds nothing...
    field->clear();
    // The letters n, w, t and d appear in this order in the first URL, but never next to each
    // other.
    type(field, "nwtd");
    EXPECT_TRUE(controller.marks.empty());
    EXPECT_EQ(table->selectedRow(), -1);
    // ...a fuzzy one finds it.
    UserDefaults::standard().setBool("fuzzySearch", true);
    QTest::keyClick(field, Qt::Key_Backspace);
    type(field, "d");
    EXPECT_EQ(listedURLs(), std::vector<std::string>{"https://news.example/today"});

    // Only white space and line ends: no filter, everything listed.
    field->setText("");
    // A query of only spaces is turned into no filter at all, not into a search for spaces.
    type(field, "   ");
    EXPECT_EQ(controller.filter, std::nullopt);
    EXPECT_EQ(controller.marks.size(), 3u);
}

// Escape clears the query and lists everything again; on an empty field it
// closes the window.
TEST_F(JumpWindowCommandsTest, EscapeClearsTheQueryThenClosesTheWindow) {
    listMemory({"https://news.example/today", "https://mail.example/inbox"});
    type(field, "news");
    ASSERT_EQ(controller.marks.size(), 1u);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(controller.filter, std::nullopt);
    EXPECT_EQ(controller.marks.size(), 2u);
    EXPECT_EQ(table->selectedRow(), 0);
    EXPECT_TRUE(window->isVisible());

    // The field is now empty, so this second Escape closes the window instead of clearing.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// A typed character is painted before the search for it runs, so the field
// answers at once however long the list takes.
TEST_F(JumpWindowCommandsTest, TheTypedCharacterIsPaintedBeforeTheSearch) {
    listMemory({"https://news.example/today", "https://mail.example/inbox"});
    std::vector<std::optional<std::string>> filtersAtPaint;
    // Records the filter at every paint of the field; the first entry shows whether the character
    // was drawn before the search ran.
    PaintWatcher watcher([&] { filtersAtPaint.push_back(controller.filter); });
    field->installEventFilter(&watcher);
    QTest::keyClick(field, Qt::Key_N);
    // The filter is removed while the watcher is still alive, since the watcher is a local that
    // ends with the test.
    field->removeEventFilter(&watcher);
    ASSERT_FALSE(filtersAtPaint.empty());
    EXPECT_EQ(filtersAtPaint.front(), std::nullopt);
    EXPECT_EQ(controller.filter, "n");
}

// The frameless window draws its own edge in the palette's mid tone, so it
// stands apart from a page of the window's own colour.
TEST_F(JumpWindowCommandsTest, TheWindowHasAVisibleEdge) {
    QImage image(window->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    window->render(&image);
    const QRgb edge = window->palette().color(QPalette::Mid).rgb();
    // If the edge tone equalled the base colour, the pixel checks below could not tell an edge
    // from the background.
    ASSERT_NE(edge, window->palette().color(QPalette::Base).rgb());
    const int w = image.width(), h = image.height();
    // The middle of each side, plus two points 20 pixels above the bottom on the left and right
    // sides. All of them must be painted in the edge tone.
    for (QPoint p : {QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, h / 2), QPoint(w - 1, h / 2),
                     QPoint(0, h - 20), QPoint(w - 1, h - 20)})
        EXPECT_EQ(image.pixel(p), edge) << p.x() << "," << p.y();
}

TEST_F(JumpWindowCommandsTest, MemoryFilterSearchesTheURLOnly) {
    std::vector<Mark> marks = {memoryMark("https://a.example/x"),
                               memoryMark("https://b.example/x")};
    marks[1].title = "Holiday"; // a title is never searched
    EXPECT_TRUE(JumpWindowController::filterMemoryMarks(marks, "holiday").empty());
    EXPECT_EQ(JumpWindowController::filterMemoryMarks(marks, "B.EX").size(), 1u);
    // An empty list gives no rows for any query.
    EXPECT_TRUE(JumpWindowController::filterMemoryMarks({}, "a").empty());
}

TEST_F(JumpWindowCommandsTest, DownInTheFieldMovesIntoTheListOnlyWhenItHasRows) {
    // With no rows, Down leaves the focus in the field and nothing is selected.
    listMemory({});
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(table->selectedRow(), -1);

    listMemory({"https://a.example/", "https://b.example/", "https://c.example/"});
    // A row already selected does not matter: entering the list always selects row 0.
    table->selectRow(2);
    QTest::keyClick(field, Qt::Key_Down);
    EXPECT_TRUE(table->hasFocus());
    EXPECT_EQ(table->selectedRow(), 0);
    EXPECT_EQ(controller.urlTextColorOfRow(0), QApplication::palette().color(QPalette::WindowText));
    // The row is painted with that colour.
    const auto row = controller.viewForRow(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->urlTextColor, QApplication::palette().color(QPalette::WindowText));
}

TEST_F(JumpWindowCommandsTest, DownWithAModifierStaysAnEditOfTheField) {
    // Shift-Down extends the field's selection, Control- and Alt-Down move
    // the caret to the end: none of them is the plain move down.
    listMemory({"https://a.example/", "https://b.example/"});
    for (Qt::KeyboardModifier modifier :
         {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier}) {
        SCOPED_TRACE(modifier);
        QTest::keyClick(field, Qt::Key_Down, modifier);
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(table->selectedRow(), -1);
    }
    // The keypad flag alone does not make it a modified key; keypad Down moves into the list like
    // plain Down.
    QTest::keyClick(field, Qt::Key_Down, Qt::KeypadModifier);
    EXPECT_TRUE(table->hasFocus());
    EXPECT_EQ(table->selectedRow(), 0);
}

TEST_F(JumpWindowCommandsTest, UpOnTheFirstRowReturnsToTheField) {
    listMemory({"https://a.example/", "https://b.example/", "https://c.example/"});
    QTest::keyClick(field, Qt::Key_Down);
    ASSERT_TRUE(table->hasFocus());
    QTest::keyClick(table, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Down);
    ASSERT_EQ(table->selectedRow(), 2);
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(table->selectedRow(), 1);
    EXPECT_TRUE(table->hasFocus());
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(table->selectedRow(), 0);
    EXPECT_TRUE(table->hasFocus());
    // Up on row 0 leaves the list and gives the focus back to the field.
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(JumpWindowCommandsTest, BackToTheFieldTheQueryIsSelectedWhole) {
    listMemory({"https://abc.example/", "https://abd.example/"});
    type(field, "ab");
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(table, Qt::Key_Up);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_EQ(field->selectedText(), "ab");
    // The whole query is selected, so the typed character replaces it.
    type(field, "x");
    EXPECT_EQ(field->text(), "x");
}

TEST_F(JumpWindowCommandsTest, BackspaceInTheListEditsTheQueryWithoutSearching) {
    listMemory({"https://abc.example/", "https://abd.example/", "https://xyz.example/"});
    type(field, "abc");
    ASSERT_EQ(controller.marks.size(), 1u);
    QTest::keyClick(field, Qt::Key_Down);
    ASSERT_TRUE(table->hasFocus());
    // Backspace in the list returns the focus to the field and deletes there. The filter stays
    // "abc" and the rows stay as they were until the field runs a search.
    QTest::keyClick(table, Qt::Key_Backspace);
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_FALSE(field->hasSelectedText());
    EXPECT_EQ(controller.filter, "abc");
    EXPECT_EQ(controller.marks.size(), 1u);
    EXPECT_EQ(table->numberOfRows(), 1);

    // The last user-perceived character goes, whole.
    field->setText(QString::fromUtf8("ae\xCC\x81"));
    // The focus is put back in the list by hand, since the previous Backspace moved it to the
    // field.
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "a");

    field->setText("");
    table->setFocus();
    // With nothing left to delete, Backspace still moves the focus to the field.
    QTest::keyClick(table, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "");
    EXPECT_TRUE(field->hasFocus());
}

TEST_F(JumpWindowCommandsTest, ReturnOpensAndControlReturnSearchesFromFieldOrList) {
    struct Case {
        const char* name;
        bool fromList;
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        bool closes;
        bool opens; // an open counts a use of the URL; a web search does not
    };
    // Keypad Enter in the list neither closes the window nor opens the URL; in the field it acts
    // as Return.
    const std::vector<Case> cases = {
        {"Return in the field", false, Qt::NoModifier, Qt::Key_Return, true, true},
        {"keypad Enter in the field", false, Qt::KeypadModifier, Qt::Key_Enter, true, true},
        {"Control-Return in the field", false, Qt::ControlModifier, Qt::Key_Return, true, false},
        {"Return in the list", true, Qt::NoModifier, Qt::Key_Return, true, true},
        {"Control-Return in the list", true, Qt::ControlModifier, Qt::Key_Return, true, false},
        {"keypad Enter in the list", true, Qt::KeypadModifier, Qt::Key_Enter, false, false},
    };
    // The use count of a URL is kept in the user defaults under this prefix followed by the URL.
    const std::string counter = "useCount-https://a.example/";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case may have closed the window, so each case shows it again.
        reshow();
        ASSERT_TRUE(TestSupport::runUntil([&] { return window->isActiveWindow(); }));
        listMemory({"https://a.example/"});
        // Read before the key, so the difference counts only this case's open.
        const auto before = UserDefaults::standard().integerForKey(counter);
        if (c.fromList)
            QTest::keyClick(field, Qt::Key_Down);
        // The cast gives both branches of the conditional one pointer type.
        QTest::keyClick(c.fromList ? static_cast<QWidget*>(table) : field, c.key, c.modifiers);
        EXPECT_EQ(!window->isVisible(), c.closes);
        EXPECT_EQ(UserDefaults::standard().integerForKey(counter) - before, c.opens ? 1 : 0);
    }
}

TEST_F(JumpWindowCommandsTest, ControlCInTheListCopiesWhateverTheLayoutGivesTheKey) {
    listMemory({"https://a.example/"});
    QTest::keyClick(field, Qt::Key_Down);
    ASSERT_TRUE(table->hasFocus());
    // A layout that puts J where a US keyboard has C.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_J, Qt::ControlModifier,
                    ArrowTableView::copyKeyScanCode, 0, 0, "\x0a");
    // Marked spontaneous, so the table handles it as a key from the keyboard and not as a
    // synthetic event.
    QSpontaneKeyEvent::setSpontaneous(&press);
    QApplication::sendEvent(table, &press);
    EXPECT_FALSE(window->isVisible());
    // Copying closes the window but counts no use of the URL.
    EXPECT_EQ(UserDefaults::standard().integerForKey("useCount-https://a.example/"), 0);
}

TEST_F(JumpWindowCommandsTest, DoubleClickOpens) {
    listMemory({"https://a.example/", "https://b.example/"});
    // Ten pixels down into row 1, so the double click opens the second URL and only that one
    // counts a use.
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {},
                       QPoint(20, table->rowViewportPosition(1) + 10));
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(UserDefaults::standard().integerForKey("useCount-https://b.example/"), 1);
}

TEST_F(JumpWindowCommandsTest, SelectingARowGivesItTheLabelColourAndTheOldOneTheLinkColour) {
    listMemory({"https://a.example/", "https://b.example/", "https://c.example/"});
    const QColor label = QApplication::palette().color(QPalette::WindowText);
    const QColor link = QApplication::palette().color(QPalette::Link);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      QPoint(20, table->rowViewportPosition(2) + 10));
    EXPECT_EQ(table->selectedRow(), 2);
    // The row that lost the selection goes back to the link colour.
    EXPECT_EQ(controller.urlTextColorOfRow(0), link);
    EXPECT_EQ(controller.urlTextColorOfRow(2), label);
    QTest::keyClick(table, Qt::Key_Up);
    EXPECT_EQ(controller.urlTextColorOfRow(2), link);
    EXPECT_EQ(controller.urlTextColorOfRow(1), label);
}

TEST_F(JumpWindowCommandsTest, AListOfThousandsPaintsOnlyTheRowsOnScreen) {
    std::vector<std::string> urls;
    for (int i = 0; i < 5000; ++i)
        urls.push_back("https://site" + std::to_string(i) + ".example/");
    listMemory(urls);
    // The window's own row painting, counted.
    class CountingDelegate : public TableRowDelegate {
    public:
        using TableRowDelegate::TableRowDelegate;
        void paint(QPainter* painter, const QStyleOptionViewItem& option,
                   const QModelIndex& index) const override {
            ++painted;
            TableRowDelegate::paint(painter, option, index);
        }
        // Mutable because paint is a const override.
        mutable int painted = 0;
    } counting;
    // Installed only for one synchronous repaint, then the controller's delegate is put back
    // before the local goes out of scope.
    table->setItemDelegate(&counting);
    table->viewport()->repaint();
    table->setItemDelegate(controller.rowDelegate);
    EXPECT_GT(counting.painted, 0);
    // The count is bounded by the viewport height divided by 56, plus 2. It must stay near the
    // number of rows that fit on screen, far below the 5000 listed.
    EXPECT_LE(counting.painted, table->viewport()->height() / 56 + 2);
}
