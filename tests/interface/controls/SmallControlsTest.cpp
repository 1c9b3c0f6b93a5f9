// The activity spinner driven by its notifications, the link label under a
// real pointer, the colour view's drawing, and all of them placed by a form.
#include "interface/about/SmokeView.h"
#include "interface/controls/BackgroundColorView.h"
#include "interface/controls/ClickableTextLabel.h"
#include "interface/controls/GlobalSpinner.h"
#include "platform/runtime/NotificationCenter.h"
#include "support/TestSupport.h"
#include "ui_SmallControlsForm.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <any>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Every post goes through the default center. Leaving the object out sends an empty std::any,
// which the "status without an object" case relies on.
void post(const char* name, std::any object = {}) {
    NotificationCenter::defaultCenter().post(name, std::move(object));
}

constexpr const char* enqueue = GlobalSpinner::enqueueNotification;
constexpr const char* dequeue = GlobalSpinner::dequeueNotification;
constexpr const char* setStatus = GlobalSpinner::setStatusNotification;

// One spinner scenario: the notifications to post in order, then the count, animation state and
// status text expected once the main queue has been drained.
struct SpinnerCase {
    const char* name;
    std::vector<std::pair<const char*, std::any>> posts;
    int count;
    bool animating;
    const char* status;
};

// Each case builds its own label and spinner, so no count carries over. The table pins the rules:
// the count never goes below 0, and a dequeue that leaves it at 0 empties the status. A const
// char* or std::string object sets the text, while an int or an empty object empties it.
TEST(GlobalSpinnerTest, CountsTasksAndShowsTheStatus) {
    const std::string text = "Importing Firefox bookmarks";
    const SpinnerCase cases[] = {
        {"two enqueues, one dequeue",
         {{setStatus, text}, {enqueue, {}}, {enqueue, {}}, {dequeue, {}}},
         1,
         true,
         "Importing Firefox bookmarks"},
        {"two enqueues, two dequeues",
         {{setStatus, text}, {enqueue, {}}, {enqueue, {}}, {dequeue, {}}, {dequeue, {}}},
         0,
         false,
         ""},
        {"dequeue while idle", {{setStatus, text}, {dequeue, {}}}, 0, false, ""},
        {"surplus dequeues do not go below 0",
         {{dequeue, {}}, {dequeue, {}}, {enqueue, {}}},
         1,
         true,
         ""},
        {"status set while busy",
         {{enqueue, {}}, {setStatus, text}},
         1,
         true,
         "Importing Firefox bookmarks"},
        {"status as a literal", {{setStatus, "Syncing"}}, 0, false, "Syncing"},
        {"status that is a number", {{setStatus, text}, {setStatus, 42}}, 0, false, ""},
        {"status without an object", {{setStatus, text}, {setStatus, {}}}, 0, false, ""},
    };
    // SCOPED_TRACE tags any failure with the case's name, since all the cases share one test.
    for (const SpinnerCase& c : cases) {
        SCOPED_TRACE(c.name);
        QLabel status;
        GlobalSpinner spinner;
        spinner.statusTextField = &status;
        // Waking is what subscribes the spinner; it leaves the field empty, as the next check
        // shows.
        spinner.awakeFromNib();
        EXPECT_EQ(status.text(), "");
        // The field is filled only after waking, so an expected "" proves the spinner itself
        // emptied it. For example, in "surplus dequeues" the idle dequeues clear "before".
        status.setText("before");
        for (const auto& [name, object] : c.posts)
            post(name, object);
        // The animation and the status text change only from the main queue, so nothing is
        // compared until that queue has been run dry.
        ASSERT_TRUE(TestSupport::drainMainQueue());
        EXPECT_EQ(spinner.count(), c.count);
        EXPECT_EQ(spinner.isAnimating(), c.animating);
        EXPECT_EQ(status.text(), QString::fromUtf8(c.status));
    }
}

TEST(GlobalSpinnerTest, ChangesComeOnTheMainQueueInOrder) {
    QLabel status;
    GlobalSpinner spinner;
    spinner.statusTextField = &status;
    spinner.awakeFromNib();
    post(enqueue);
    post(setStatus, std::string("Saving"));
    // The count changes as soon as the notification is posted, while the animation and the label
    // wait for the main queue.
    EXPECT_EQ(spinner.count(), 1);
    EXPECT_FALSE(spinner.isAnimating()) << "the animation starts from the main queue";
    EXPECT_EQ(status.text(), "");
    post(dequeue);
    ASSERT_TRUE(TestSupport::drainMainQueue());
    EXPECT_FALSE(spinner.isAnimating());
    EXPECT_EQ(status.text(), "") << "the dequeue came after the status, so it empties it";
}

// The first block never calls awakeFromNib, so every notification in it must pass the spinner by.
TEST(GlobalSpinnerTest, ObservesOnlyAfterWakingAndNotAfterItIsGone) {
    {
        QLabel status;
        GlobalSpinner made;
        made.statusTextField = &status;
        post(enqueue);
        post(setStatus, std::string("ignored"));
        ASSERT_TRUE(TestSupport::drainMainQueue());
        EXPECT_EQ(made.count(), 0);
        EXPECT_FALSE(made.isAnimating());
        EXPECT_EQ(status.text(), "");
    }
    {
        auto* spinner = new GlobalSpinner;
        spinner->awakeFromNib(); // no status field: only the animation changes
        post(enqueue);
        delete spinner; // its queued start must not reach it
    }
    // Posting and draining after the delete checks that the destroyed spinner is no longer
    // subscribed, and that the start it left queued reaches nothing.
    post(enqueue);
    post(dequeue);
    ASSERT_TRUE(TestSupport::drainMainQueue());
}

// The delegate records each label it is told about, so tests can count clicks and check which
// label sent them.
struct RecordingDelegate : ClickableTextLabelDelegate {
    std::vector<ClickableTextLabel*> clicks;
    void clickableLabelWasClicked(ClickableTextLabel* label) override { clicks.push_back(label); }
};

// A window with the label and another widget to move the pointer to.
class ClickableTextLabelTest : public ::testing::Test {
protected:
    // The label takes 10..40 vertically and the other label 60..90, so moving between them always
    // leaves or enters the clickable label. The window must be exposed before QTest pointer moves
    // produce hover events.
    void SetUp() override {
        window.resize(320, 100);
        label = new ClickableTextLabel(&window);
        label->setGeometry(10, 10, 300, 30);
        label->setText("Project home page");
        label->setClickDelegate(&delegate);
        elsewhere = new QLabel("elsewhere", &window);
        elsewhere->setGeometry(10, 60, 300, 30);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // After the move, the main queue is drained so the label's enter or leave handling has run
    // before anything is checked.
    void pointAt(QWidget* widget) {
        QTest::mouseMove(widget, widget->rect().center());
        ASSERT_TRUE(TestSupport::drainMainQueue());
    }
    // Link styling replaces the WindowText colour in the label's own palette, so that role is the
    // one compared.
    QColor textColour() const { return label->palette().color(QPalette::WindowText); }
    static QColor paletteColour(QPalette::ColorRole role) {
        return QApplication::palette().color(role);
    }

    QWidget window;
    ClickableTextLabel* label = nullptr;
    QLabel* elsewhere = nullptr;
    RecordingDelegate delegate;
};

TEST_F(ClickableTextLabelTest, ClickableLooksLikeALinkAndUnderlinesUnderThePointer) {
    // The pointer starts elsewhere so the label is known not to be under the mouse when it becomes
    // clickable.
    pointAt(elsewhere);
    label->setClickable(true);
    EXPECT_EQ(textColour(), paletteColour(QPalette::Link));
    EXPECT_FALSE(label->font().underline());

    pointAt(label);
    EXPECT_TRUE(label->underMouse());
    EXPECT_EQ(textColour(), paletteColour(QPalette::Link));
    EXPECT_TRUE(label->font().underline());
    EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);

    pointAt(elsewhere);
    EXPECT_EQ(textColour(), paletteColour(QPalette::Link));
    EXPECT_FALSE(label->font().underline());
    EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);
}

TEST_F(ClickableTextLabelTest, ClickReachesTheDelegateOnReleaseOnly) {
    label->setClickable(true);
    pointAt(label);
    // Pressing must neither call the delegate nor start a text selection; only the release counts.
    QTest::mousePress(label, Qt::LeftButton, {}, QPoint(20, 15));
    EXPECT_TRUE(delegate.clicks.empty());
    EXPECT_FALSE(label->hasSelectedText());
    QTest::mouseRelease(label, Qt::LeftButton, {}, QPoint(20, 15));
    ASSERT_EQ(delegate.clicks.size(), 1u);
    EXPECT_EQ(delegate.clicks[0], label);

    // With the delegate cleared, a further click must leave the recorded count at 1.
    label->setClickDelegate(nullptr);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(delegate.clicks.size(), 1u);
}

TEST_F(ClickableTextLabelTest, ADestroyedDelegateIsNotCalled) {
    label->setClickable(true);
    // Its storage outlives it, as a member of a torn-down window's owner would.
    std::optional<RecordingDelegate> shortLived(std::in_place);
    // The label reports nullptr once the delegate is destroyed, so it follows the delegate's
    // lifetime instead of keeping a raw pointer.
    label->setClickDelegate(&*shortLived);
    EXPECT_EQ(label->clickDelegate(), &*shortLived);
    shortLived.reset();
    EXPECT_EQ(label->clickDelegate(), nullptr);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(delegate.clicks.empty());
}

TEST_F(ClickableTextLabelTest, NotClickableKeepsTheLabelLookAndCallsNobody) {
    label->setClickable(true);
    // Turning clickable off restores the plain WindowText colour, and hovering then changes
    // neither the underline nor the cursor.
    label->setClickable(false);
    EXPECT_EQ(textColour(), paletteColour(QPalette::WindowText));
    pointAt(label);
    EXPECT_EQ(textColour(), paletteColour(QPalette::WindowText));
    EXPECT_FALSE(label->font().underline());
    EXPECT_EQ(label->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_TRUE(delegate.clicks.empty());
}

TEST_F(ClickableTextLabelTest, AlignmentZeroIsDrawnRight) {
    // Both 0 and 1 map to AlignRight, 2 to centre, 3 to justify and 4 to leading.
    const std::pair<int, Qt::Alignment> cases[] = {{0, Qt::AlignRight},
                                                   {1, Qt::AlignRight},
                                                   {2, Qt::AlignHCenter},
                                                   {3, Qt::AlignJustify},
                                                   {4, Qt::AlignLeading}};
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        label->setTextAlignment(value);
        // setClickable is called after each alignment to check that restyling keeps the alignment
        // already set.
        label->setClickable(true);
        EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, expected);
    }
    // Drawn at the right: the text's last column is near the right edge.
    label->setTextAlignment(0);
    label->setClickable(true);
    const QImage shot = label->grab().toImage();
    // The top-left pixel is taken as the background, so rightmost ends as the last column holding
    // any other colour. With a width of 300, it must exceed 290.
    const QColor background = shot.pixelColor(0, 0);
    int rightmost = -1;
    for (int x = 0; x < shot.width(); ++x)
        for (int y = 0; y < shot.height(); ++y)
            if (shot.pixelColor(x, y) != background)
                rightmost = x;
    EXPECT_GT(rightmost, shot.width() - 10);
}

TEST(BackgroundColorViewTest, FillsItsWholeBoundsOnlyWithAColour) {
    BackgroundColorView view;
    view.resize(40, 30);
    const QColor marker(255, 0, 255);
    QImage drawn(40, 30, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(marker);
    // The empty render flags leave out the window background, so any pixel the view does not paint
    // keeps the magenta marker.
    view.render(&drawn, QPoint(), QRegion(), {}); // no window background
    EXPECT_EQ(drawn.pixelColor(20, 15), marker) << "without a colour it draws nothing";

    view.setBackgroundColor(QColor(40, 120, 200));
    drawn.fill(marker);
    view.render(&drawn, QPoint(), QRegion(), {});
    // Two opposite corners and the centre are checked, so the fill covers the whole 40×30 bounds.
    for (const QPoint p : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15)})
        EXPECT_EQ(drawn.pixelColor(p), QColor(40, 120, 200));

    // Setting nullopt brings back the first behaviour: nothing is drawn.
    view.setBackgroundColor(std::nullopt);
    drawn.fill(marker);
    view.render(&drawn, QPoint(), QRegion(), {});
    EXPECT_EQ(drawn.pixelColor(20, 15), marker);
}

// A form places the controls as promoted widgets, with their properties.
TEST(SmallControlsFormTest, FormsPlaceTheControls) {
    QWidget form;
    Ui::SmallControlsForm ui;
    ui.setupUi(&form);
    // A textAlignment of 2 set in the form gives AlignHCenter, the same mapping as the alignment
    // table above, and being clickable gives the link colour.
    EXPECT_EQ(ui.link->textAlignment(), 2);
    EXPECT_TRUE(ui.link->isClickable());
    EXPECT_EQ(ui.link->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(ui.link->palette().color(QPalette::WindowText),
              QApplication::palette().color(QPalette::Link));
    ASSERT_TRUE(ui.band->backgroundColor());
    EXPECT_EQ(*ui.band->backgroundColor(), QColor(40, 120, 200));

    // The form's owner connects the outlet and wakes the spinner.
    ui.spinner->statusTextField = ui.status;
    // setupUi neither connects the status outlet nor wakes the spinner, so both are done here
    // before any notification is posted.
    ui.spinner->awakeFromNib();
    post(enqueue);
    post(setStatus, std::string("Loading"));
    ASSERT_TRUE(TestSupport::drainMainQueue());
    EXPECT_TRUE(ui.spinner->isAnimating());
    EXPECT_EQ(ui.status->text(), "Loading");
    // Once the dequeue brings the count back to 0, the animation stops after the next drain.
    post(dequeue);
    ASSERT_TRUE(TestSupport::drainMainQueue());
    EXPECT_FALSE(ui.spinner->isAnimating());

    ui.smoke->startEmitting();
    // After startEmitting, the smoke view's emitter is expected to hold 28 cells.
    EXPECT_EQ(ui.smoke->emitter()->emitterCells().size(), 28u);
}

} // namespace
