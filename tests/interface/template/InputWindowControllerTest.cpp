#include "interface/template/InputWindowController.h"

#include "support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QTest>

#include <memory>

namespace {

using TestSupport::runUntil;

// The placeholder that the preview marks (by its index among the "[?]" of the
// text), -1 for none; -2 when more than one run is marked or a marked run is
// not a placeholder.
int markedPlaceholder(const StyledLabel& label) {
    int marked = -1;
    std::string before;
    for (const StyledText::Run& run : label.attributedStringValue().runs()) {
        if (run.style.background()) {
            if (marked != -1 || run.text != "[?]")
                return -2;
            marked = static_cast<int>(InputWindowController::templateParts(before).size()) - 1;
        }
        before += run.text;
    }
    return marked;
}

std::vector<std::string> fieldTexts(const InputWindowController& controller) {
    std::vector<std::string> texts;
    for (const auto& field : controller.textFields)
        texts.push_back(field ? field->text().toStdString() : "<gone>");
    return texts;
}

class InputWindowControllerTest : public SandboxTest {
protected:
    void TearDown() override {
        controller.reset();
        SandboxTest::TearDown();
    }

    // Shows the window for a template the way the search window does.
    void show(const std::string& urlTemplate) {
        // The offscreen platform keeps a hidden window as its focus window and
        // then ignores its activation; another window in between resets that.
        stage.show();
        stage.activateWindow();
        ASSERT_TRUE(runUntil([&] { return stage.isActiveWindow(); }));
        controller->urlStr = urlTemplate;
        controller->setWindowLevel(101);
        controller->showWindow(nullptr);
        ASSERT_TRUE(runUntil([&] { return controller->window()->isActiveWindow(); }));
    }

    QWidget* focused() const { return QApplication::focusWidget(); }

    QWidget stage;
    std::unique_ptr<InputWindowController> controller = std::make_unique<InputWindowController>();
};

TEST(InputWindowTemplate, PartsAndFilling) {
    struct Case {
        std::string urlTemplate;
        std::vector<std::string> values;
        std::size_t placeholders;
        std::string filled;
    } cases[] = {
        {"find:q=[?]&lang=[?]", {"a b&c", "fr"}, 2, "find:q=a%20b&c&lang=fr"},
        {"https://x.example/?q=[?]", {"café"}, 1, "https://x.example/?q=caf%C3%A9"},
        {"https://x.example/?q=[?]", {"100%"}, 1, "https://x.example/?q=100%25"},
        {"https://x.example/?q=[?]", {"#top"}, 1, "https://x.example/?q=%23top"},
        {"https://x.example/?q=[?]", {"[x]"}, 1, "https://x.example/?q=%5Bx%5D"},
        // At the start, at the end, side by side.
        {"[?]/page", {"a/b"}, 1, "a/b/page"},
        {"docs/[?]", {"x y"}, 1, "docs/x%20y"},
        {"a[?][?]b", {"1", "2"}, 2, "a12b"},
        {"[?]", {" "}, 1, "%20"},
        // Empty fields leave nothing in the placeholder's place.
        {"s?q=[?]&l=[?]", {"", ""}, 2, "s?q=&l="},
        // The fixed parts stay as written, even where a URL may not hold them.
        {"http://x y/%zz/[?]", {"ä"}, 1, "http://x y/%zz/%C3%A4"},
        // Placeholders are found left to right without overlap; no folding.
        {"[[?]?]", {"v"}, 1, "[v?]"},
        {"[?[?]]", {"v"}, 1, "[?v]"},
        {"[!]", {}, 0, "[!]"},
        // A missing value counts as empty; a value that is no UTF-8 goes in as it is.
        {"a=[?]&b=[?]", {"1"}, 2, "a=1&b="},
        {"a=[?]", {"\xFF"}, 1, "a=\xFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InputWindowController::templateParts(c.urlTemplate).size(), c.placeholders + 1)
            << c.urlTemplate;
        EXPECT_EQ(InputWindowController::fillTemplate(c.urlTemplate, c.values), c.filled)
            << c.urlTemplate;
    }
}

TEST_F(InputWindowControllerTest, OneFieldPerPlaceholderAndThePreviewFollowsTheFocus) {
    show("find:q=[?]&lang=[?]");
    ASSERT_EQ(controller->textFields.size(), 2u);
    QLayout* stack = controller->stackView->layout();
    ASSERT_EQ(stack->count(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(stack->itemAt(i)->widget(), controller->textFields[i].data());
        EXPECT_EQ(controller->textFields[i]->property("tag").toInt(), i);
    }
    // The preview is the template itself, never what is typed; the focused
    // field's placeholder carries the selected-text background.
    const StyledLabel& preview = *controller->urlTextField;
    EXPECT_EQ(preview.stringValue(), "find:q=[?]&lang=[?]");
    ASSERT_TRUE(runUntil([&] { return focused() == controller->textFields[0]; }));
    EXPECT_EQ(markedPlaceholder(preview), 0);
    for (const auto& run : preview.attributedStringValue().runs())
        if (run.style.background()) {
            EXPECT_EQ(run.style.background()->alpha(), 255);
            EXPECT_EQ(run.style.background()->rgb(),
                      QApplication::palette().color(QPalette::Active, QPalette::Highlight).rgb());
        }

    QTest::keyClicks(controller->textFields[0], "typed");
    EXPECT_EQ(preview.stringValue(), "find:q=[?]&lang=[?]");

    // Tab: the second field, then the buttons, which mark nothing.
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), controller->textFields[1]);
    EXPECT_EQ(markedPlaceholder(preview), 1);
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), controller->cancelButton);
    EXPECT_EQ(markedPlaceholder(preview), -1);
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), controller->openURLButton);
    EXPECT_EQ(markedPlaceholder(preview), -1);
    QTest::keyClick(focused(), Qt::Key_Backtab);
    QTest::keyClick(focused(), Qt::Key_Backtab);
    ASSERT_EQ(focused(), controller->textFields[1]);
    EXPECT_EQ(markedPlaceholder(preview), 1);
    // A click into the first field marks its placeholder again.
    QTest::mouseClick(controller->textFields[0], Qt::LeftButton);
    EXPECT_EQ(markedPlaceholder(preview), 0);

    // Indexes that are no placeholder mark nothing.
    for (int n : {-1, 2, 99}) {
        controller->updatePreview(n);
        EXPECT_EQ(markedPlaceholder(preview), -1) << n;
        EXPECT_EQ(preview.stringValue(), "find:q=[?]&lang=[?]");
    }
}

TEST_F(InputWindowControllerTest, AdjacentAndEdgePlaceholdersEachGetAField) {
    struct Case {
        std::string urlTemplate;
        std::size_t fields;
    } cases[] = {{"[?]/page", 1}, {"docs/[?]", 1}, {"a[?][?]b", 2}, {"[?][?][?]", 3}};
    for (const auto& c : cases) {
        show(c.urlTemplate);
        EXPECT_EQ(controller->textFields.size(), c.fields) << c.urlTemplate;
        EXPECT_EQ(controller->stackView->layout()->count(), static_cast<int>(c.fields));
        // Tab through the fields: each marks its own placeholder.
        ASSERT_TRUE(runUntil([&] { return focused() == controller->textFields[0]; }));
        for (std::size_t i = 0; i < c.fields; ++i) {
            EXPECT_EQ(focused(), controller->textFields[i]) << c.urlTemplate;
            EXPECT_EQ(markedPlaceholder(*controller->urlTextField), static_cast<int>(i));
            QTest::keyClick(focused(), Qt::Key_Tab);
        }
        EXPECT_EQ(focused(), controller->cancelButton);
        controller->cancel();
    }
}

TEST_F(InputWindowControllerTest, OpenAndCancelCloseTheWindowAndLeaveTheOthersOpen) {
    QWidget other;
    other.show();
    show("https://x.example/?q=[?]");
    QTest::keyClicks(controller->textFields[0], "abc");
    // Return anywhere in the window presses Open.
    QTest::keyClick(controller->textFields[0], Qt::Key_Return);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(other.isVisible());

    other.show();
    show("https://x.example/?q=[?]");
    QTest::mouseClick(controller->cancelButton, Qt::LeftButton);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(other.isVisible());
    EXPECT_EQ(controller->urlStr, "https://x.example/?q=[?]");

    // Escape anywhere in the window presses Cancel.
    other.show();
    show("https://x.example/?q=[?]");
    QTest::keyClicks(controller->textFields[0], "abc");
    QTest::keyClick(controller->textFields[0], Qt::Key_Escape);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(other.isVisible());

    // A fixed part that is no URL opens nothing, and still closes.
    other.show();
    show("http://x y/[?]");
    controller->openURL();
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(other.isVisible());
}

// A template longer than the window wraps in the preview, so the placeholder
// of the focused field is on screen wherever it lies in the template.
TEST_F(InputWindowControllerTest, ALongTemplateShowsEveryPlaceholder) {
    show("https://grafana.example.io/d/abcdef/dashboard/overview?orgId=1&from=now-7d&to=now&"
         "refresh=30s&var-datasource=prometheus&var-cluster=production&filter=[?]&team=[?]");
    QWidget* window = controller->window();
    ASSERT_TRUE(runUntil([&] { return focused() == controller->textFields[0]; }));
    QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(markedPlaceholder(*controller->urlTextField), 1);
    QApplication::processEvents();
    StyledLabel& preview = *controller->urlTextField;
    EXPECT_LE(window->width(), 800);
    EXPECT_GE(preview.height(), preview.heightForWidth(preview.width()));

    QImage image(window->size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    window->render(&image);
    const QRgb mark = QApplication::palette().color(QPalette::Active, QPalette::Highlight).rgb();
    const QRect area(preview.mapTo(window, QPoint(0, 0)), preview.size());
    int marked = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            marked += image.pixel(x, y) == mark;
    EXPECT_GT(marked, 50);
}

TEST_F(InputWindowControllerTest, EveryShowingStartsWithEmptyFieldsAndFocusInTheFirst) {
    show("a=[?]&b=[?]");
    QTest::keyClicks(controller->textFields[0], "one");
    QTest::keyClick(controller->textFields[0], Qt::Key_Tab);
    QTest::keyClicks(controller->textFields[1], "two");
    EXPECT_EQ(fieldTexts(*controller), (std::vector<std::string>{"one", "two"}));
    QPointer<FuckingTextField> old = controller->textFields[0];
    controller->cancel();

    show("a=[?]&b=[?]");
    runUntil([&] { return old.isNull(); });
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(fieldTexts(*controller), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(controller->stackView->layout()->count(), 2);
    ASSERT_TRUE(runUntil([&] { return focused() == controller->textFields[0]; }));
    EXPECT_EQ(markedPlaceholder(*controller->urlTextField), 0);

    // Another template replaces the fields.
    controller->cancel();
    show("[?]");
    EXPECT_EQ(controller->textFields.size(), 1u);
    EXPECT_EQ(controller->stackView->layout()->count(), 1);
}

TEST_F(InputWindowControllerTest, WithoutATemplateTheWindowClosesAndOpenDoesNothing) {
    controller->showWindow(nullptr);
    EXPECT_FALSE(controller->window()->isVisible());
    EXPECT_TRUE(controller->textFields.empty());

    QWidget other;
    other.show();
    controller->window()->show();
    controller->openURL();
    EXPECT_TRUE(controller->window()->isVisible());
    EXPECT_TRUE(other.isVisible());
}

} // namespace
