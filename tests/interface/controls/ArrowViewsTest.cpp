// The key mapping of the result list and the outline view, driven with real
// key events on real widgets.
#include "interface/controls/ArrowOutlineView.h"
#include "interface/controls/ArrowTableView.h"
#include "interface/search/FuckingSearchField.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records what the view's own key handling did with a key.
template <class View> class Probe : public View {
public:
    std::vector<std::string> base;

protected:
    QModelIndex moveCursor(typename View::CursorAction action,
                           Qt::KeyboardModifiers modifiers) override {
        base.push_back("move");
        return View::moveCursor(action, modifiers);
    }
    void keyboardSearch(const QString& search) override {
        base.push_back("search:" + search.toStdString());
        View::keyboardSearch(search);
    }
};

using ProbeTable = Probe<ArrowTableView>;
using ProbeOutline = Probe<ArrowOutlineView>;

// A key press as the window system delivers it: spontaneous, so the
// application's modifier state follows it, with the key's hardware code.
// Answers whether the press was left unaccepted (handed on to the parent).
bool press(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers, quint32 scanCode,
           const QString& text) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, scanCode, 0, 0, text);
    QSpontaneKeyEvent::setSpontaneous(&event);
    QApplication::sendEvent(target, &event);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, scanCode, 0, 0, text);
    QSpontaneKeyEvent::setSpontaneous(&release);
    QApplication::sendEvent(target, &release);
    return !event.isAccepted();
}

struct KeyCase {
    const char* name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    quint32 scanCode;
    const char* text;
    std::vector<std::string> calls;
    bool reachesList; // the list's own handling saw the key
};

constexpr quint32 scanC = ArrowTableView::copyKeyScanCode;
constexpr quint32 scanJ = 44; // the key of J on a US keyboard

// Notes the names of the arrow keys' and Return's signals in calls as they come.
template <class View> void recordArrowKeys(View& view, std::vector<std::string>& calls) {
    auto record = [&calls](const char* name) { return [&calls, name] { calls.push_back(name); }; };
    QObject::connect(&view, &View::up, record("up"));
    QObject::connect(&view, &View::down, record("down"));
    QObject::connect(&view, &View::left, record("left"));
    QObject::connect(&view, &View::right, record("right"));
    QObject::connect(&view, &View::carriageReturn, record("carriageReturn"));
    QObject::connect(&view, &View::commandReturn, record("commandReturn"));
}

// Presses each case's key with the second row selected, and checks the
// closures it called and whether the view's own handling saw it.
template <class View>
void pressEach(Probe<View>& view, std::vector<std::string>& calls,
               const std::vector<KeyCase>& cases, const std::function<void()>& selectSecondRow) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        selectSecondRow();
        calls.clear();
        view.base.clear();
        // The view's own handling either acts (moves, searches, activates) or
        // hands the key on unaccepted; a swallowed key does neither.
        const bool handedOn =
            press(&view, c.key, c.modifiers, c.scanCode, QString::fromLatin1(c.text));
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(!view.base.empty() || handedOn, c.reachesList);
    }
}

} // namespace

class ArrowTableViewTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        table.setDataSource(&rows, 20);
        table.resize(300, 200);
        table.show();
        table.setFocus();
        recordArrowKeys(table, calls);
        QObject::connect(&table, &ArrowTableView::deletePressed,
                         [this] { calls.push_back("delete"); });
        QObject::connect(&table, &ArrowTableView::copyPressed,
                         [this] { calls.push_back("copyPressed"); });
        QObject::connect(&table, &QAbstractItemView::activated,
                         [this] { table.base.push_back("activated"); });
    }

    QStringListModel rows{QStringList(3, QString())};
    ProbeTable table;
    std::vector<std::string> calls;
};

TEST_F(ArrowTableViewTest, EachKeyCallsItsClosureAndReachesTheListOnlyWhereItShould) {
    const std::vector<KeyCase> cases = {
        {"Up", Qt::Key_Up, Qt::NoModifier, 111, "", {"up"}, true},
        {"Down", Qt::Key_Down, Qt::NoModifier, 116, "", {"down"}, true},
        {"Left", Qt::Key_Left, Qt::NoModifier, 113, "", {"left"}, true},
        {"Right", Qt::Key_Right, Qt::NoModifier, 114, "", {"right"}, true},
        {"Return", Qt::Key_Return, Qt::NoModifier, 36, "\r", {"carriageReturn"}, false},
        {"Shift-Return", Qt::Key_Return, Qt::ShiftModifier, 36, "\r", {"carriageReturn"}, false},
        {"Control-Return", Qt::Key_Return, Qt::ControlModifier, 36, "\r", {"commandReturn"}, false},
        {"Control-Shift-Return",
         Qt::Key_Return,
         Qt::ControlModifier | Qt::ShiftModifier,
         36,
         "\r",
         {"commandReturn"},
         false},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, 104, "\r", {}, true},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, 22, "\b", {"delete"}, true},
        {"Control-C", Qt::Key_C, Qt::ControlModifier, scanC, "\x03", {"copyPressed"}, false},
        {"Control with the C key giving J",
         Qt::Key_J,
         Qt::ControlModifier,
         scanC,
         "\x0a",
         {"copyPressed"},
         false},
        {"C without Control", Qt::Key_C, Qt::NoModifier, scanC, "c", {}, true},
        {"Control with C on another key", Qt::Key_C, Qt::ControlModifier, scanJ, "\x03", {}, true},
        {"x", Qt::Key_X, Qt::NoModifier, 53, "x", {}, true},
    };
    pressEach(table, calls, cases, [this] { table.selectRow(1); });
}

TEST_F(ArrowTableViewTest, ClosureRunsBeforeTheListMovesAndUpRecordsTheTopRow) {
    int rowSeenByUp = -2;
    QObject::connect(&table, &ArrowTableView::up, [&] { rowSeenByUp = table.selectedRow(); });
    table.selectRow(0);
    press(&table, Qt::Key_Up, Qt::NoModifier, 111, "");
    EXPECT_TRUE(table.onTopRow);
    EXPECT_EQ(rowSeenByUp, 0);

    table.selectRow(2);
    press(&table, Qt::Key_Up, Qt::NoModifier, 111, "");
    EXPECT_FALSE(table.onTopRow);
    EXPECT_EQ(rowSeenByUp, 2);
    EXPECT_EQ(table.selectedRow(), 1); // then the list moved the selection

    table.onTopRow = true;
    // Set whether or not anyone listens.
    QObject::disconnect(&table, &ArrowTableView::up, nullptr, nullptr);
    rowSeenByUp = -2;
    table.selectRow(-1);
    press(&table, Qt::Key_Up, Qt::NoModifier, 111, "");
    EXPECT_FALSE(table.onTopRow);
    EXPECT_EQ(rowSeenByUp, -2);
}

TEST_F(ArrowTableViewTest, ReturnAndCopyAreSwallowedWithoutClosures) {
    QObject::disconnect(&table, &ArrowTableView::carriageReturn, nullptr, nullptr);
    QObject::disconnect(&table, &ArrowTableView::commandReturn, nullptr, nullptr);
    QObject::disconnect(&table, &ArrowTableView::copyPressed, nullptr, nullptr);
    table.selectRow(1);
    press(&table, Qt::Key_Return, Qt::NoModifier, 36, "\r");
    press(&table, Qt::Key_Return, Qt::ControlModifier, 36, "\r");
    press(&table, Qt::Key_C, Qt::ControlModifier, scanC, "\x03");
    EXPECT_TRUE(table.base.empty());
}

// A screen reader finds the list's rows as its children, and nothing else:
// no header, no hidden cell; the row the user moves to is selected there.
TEST_F(ArrowTableViewTest, ScreenReadersFindTheRowsAsTheListsChildren) {
    table.selectRow(0);
    press(&table, Qt::Key_Down, Qt::NoModifier, 116, "");
    ASSERT_EQ(table.selectedRow(), 1);
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&table);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 3);
    for (int i = 0; i < 3; ++i) {
        QAccessibleInterface* row = list->child(i);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->role(), QAccessible::ListItem);
        EXPECT_EQ(row->state().selected, i == 1) << i;
        EXPECT_EQ(list->indexOfChild(row), i);
        EXPECT_EQ(row->parent(), list);
        EXPECT_EQ(list->childAt(row->rect().center().x(), row->rect().center().y()), row);
    }
    EXPECT_EQ(list->child(3), nullptr);
}

TEST_F(ArrowTableViewTest, SelectionByTheUserIsAnnouncedButProgrammaticSelectionIsNot) {
    std::vector<int> announced;
    const auto announcing = QObject::connect(&table, &ArrowTableView::shouldSelectRow,
                                             [&](int row) { announced.push_back(row); });
    table.selectRow(0);
    EXPECT_TRUE(announced.empty());
    press(&table, Qt::Key_Down, Qt::NoModifier, 116, "");
    EXPECT_EQ(announced, std::vector<int>{1});
    EXPECT_EQ(table.selectedRow(), 1);
    QTest::mouseClick(table.viewport(), Qt::LeftButton, {},
                      QPoint(10, table.rowViewportPosition(2) + 5));
    EXPECT_EQ(announced, (std::vector<int>{1, 2}));
    EXPECT_EQ(table.selectedRow(), 2);
    QObject::disconnect(announcing);
}

TEST_F(ArrowTableViewTest, ReloadKeepsTheSelectedIndexWhileItIsInTheList) {
    table.selectRow(2);
    rows.setStringList(QStringList(5, QString()));
    EXPECT_EQ(table.selectedRow(), 2);
    rows.setStringList(QStringList(2, QString()));
    EXPECT_EQ(table.selectedRow(), -1);
}

TEST(ArrowOutlineViewTest, ArrowsAndReturnCallClosuresAndAlwaysReachTheOutline) {
    QStandardItemModel model;
    for (const char* title : {"alpha", "beta", "gamma"})
        model.appendRow(new QStandardItem(title));
    ProbeOutline outline;
    outline.setModel(&model);
    outline.show();
    std::vector<std::string> calls;
    recordArrowKeys(outline, calls);
    QObject::connect(&outline, &QAbstractItemView::activated,
                     [&] { outline.base.push_back("activated"); });

    const std::vector<KeyCase> cases = {
        {"Down", Qt::Key_Down, Qt::NoModifier, 116, "", {"down"}, true},
        {"Left", Qt::Key_Left, Qt::NoModifier, 113, "", {"left"}, true},
        {"Right", Qt::Key_Right, Qt::NoModifier, 114, "", {"right"}, true},
        {"Return", Qt::Key_Return, Qt::NoModifier, 36, "\r", {"carriageReturn"}, true},
        {"Control-Return", Qt::Key_Return, Qt::ControlModifier, 36, "\r", {"commandReturn"}, true},
        {"Control-C", Qt::Key_C, Qt::ControlModifier, scanC, "\x03", {}, true},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, 22, "\b", {}, true},
    };
    pressEach(outline, calls, cases, [&] { outline.setCurrentIndex(model.index(1, 0)); });

    outline.setCurrentIndex(model.index(0, 0));
    calls.clear();
    press(&outline, Qt::Key_Up, Qt::NoModifier, 111, "");
    EXPECT_TRUE(outline.onTopRow);
    EXPECT_EQ(calls, std::vector<std::string>{"up"});
    outline.setCurrentIndex(model.index(2, 0));
    press(&outline, Qt::Key_Up, Qt::NoModifier, 111, "");
    EXPECT_FALSE(outline.onTopRow);
}

// Painted as the window shows it: an empty field draws no magnifier (nothing
// at all), and typed text starts at the field's left edge and runs on to its
// right end.
TEST(FuckingSearchFieldTest, DrawsNoMagnifierAndItsTextSpansTheField) {
    FuckingSearchField field;
    field.resize(320, 40);
    auto paint = [&] {
        QImage image(field.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        field.render(&image);
        return image;
    };
    // The ink's leftmost and rightmost columns, -1 when there is none.
    auto inkColumns = [](const QImage& image) {
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 160) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return std::pair(first, last);
    };
    QPalette palette = field.palette();
    palette.setColor(QPalette::Base, Qt::white);
    palette.setColor(QPalette::Text, Qt::black);
    field.setPalette(palette);

    EXPECT_EQ(inkColumns(paint()), std::pair(-1, -1));

    field.setText(QString(60, QChar('W')));
    field.setCursorPosition(0);
    const auto [first, last] = inkColumns(paint());
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 4);
    EXPECT_GE(last, 320 - 48); // up to the clear button at most
}
