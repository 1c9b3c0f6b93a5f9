// Escape and Ctrl+W close the application's ordinary windows, as their title
// bar's close button does; the editor saves on that close as on any other.
// The HTML import's file dialog opens where exports are saved.
#include "collection/index/Bookmarks.h"
#include "collection/model/Constants.h"
#include "interface/about/AboutWindowController.h"
#include "interface/about/FAQWindowController.h"
#include "interface/editor/CustomBookmarksWindowController.h"
#include "interface/prefs/PrefsWindowController.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

namespace {

using TestSupport::runUntil;

class WindowCloseKeysTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        ASSERT_TRUE(runUntil([] { return !Bookmarks::shared().isRefreshing(); }));
    }
    void TearDown() override {
        ASSERT_TRUE(runUntil([] { return !Bookmarks::shared().isRefreshing(); }));
        SandboxTest::TearDown();
    }

    // Shows the window active, presses the keys where the focus is, and
    // answers whether the window closed.
    bool closesOn(WindowController& controller, const std::function<void()>& show,
                  QKeyCombination keys) {
        // The offscreen platform ignores the activation of a window shown
        // again while it still counts it as focused; another window in
        // between resets that, as the window manager would.
        stage.show();
        stage.activateWindow();
        if (!runUntil([&] { return stage.isActiveWindow(); }))
            return false;
        show();
        QWidget* window = controller.window();
        if (!runUntil([&] { return window->isActiveWindow(); }))
            return false;
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
        QTest::keyClick(target, keys.key(), keys.keyboardModifiers());
        return runUntil([&] { return !window->isVisible(); }, std::chrono::seconds(2));
    }

    QWidget stage;
};

TEST_F(WindowCloseKeysTest, EscapeAndControlWCloseEveryOrdinaryWindow) {
    FAQWindowController faq;
    AboutWindowController about;
    PrefsWindowController prefs;
    CustomBookmarksWindowController editor;
    struct Case {
        const char* name;
        WindowController& controller;
        std::function<void()> show;
    } cases[] = {
        {"help", faq, [&] { faq.showWindow(); }},
        {"about", about, [&] { about.showWindow(); }},
        {"preferences", prefs, [&] { prefs.showWindow(); }},
        {"editor", editor, [&] { editor.showWindow(); }},
    };
    for (const Case& c : cases)
        for (QKeyCombination keys :
             {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)}) {
            SCOPED_TRACE(std::string(c.name) + " " + QKeySequence(keys).toString().toStdString());
            EXPECT_TRUE(closesOn(c.controller, c.show, keys));
        }
}

TEST_F(WindowCloseKeysTest, TheEditorSavesWhenControlWClosesIt) {
    TestSupport::writeFile(Constants::customBookmarksFileURL(), "Seed,https://seed.example/\n");
    CustomBookmarksWindowController editor;
    editor.showWindow();
    ASSERT_TRUE(runUntil([&] { return editor.window()->isActiveWindow(); }));
    QPlainTextEdit* text = editor.window()->findChild<QPlainTextEdit*>();
    ASSERT_NE(text, nullptr);
    text->setFocus();
    text->moveCursor(QTextCursor::End);
    QTest::keyClicks(text, "Typed,https://typed.example/");
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClick(text, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(editor.window()->isVisible());
    EXPECT_EQ(TestSupport::readFile(Constants::customBookmarksFileURL()),
              "Seed,https://seed.example/\nTyped,https://typed.example/\n");
}

TEST_F(WindowCloseKeysTest, ImportDialogOpensInDownloadsElseHomeWithHtmlFirst) {
    CustomBookmarksWindowController editor;
    editor.showWindow();
    // What the dialog showed, read once it is up, then dismissed.
    auto dialogOnOpen = [&] {
        QString folder;
        QStringList filters;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                folder = dialog->directory().absolutePath();
                filters = dialog->nameFilters();
                dialog->reject();
            }
        });
        poll.start();
        editor.openFileForImport();
        return std::pair(folder, filters);
    };

    auto [folder, filters] = dialogOnOpen();
    EXPECT_EQ(folder, QDir(QString::fromStdString(home)).absolutePath());
    ASSERT_FALSE(filters.isEmpty());
    EXPECT_TRUE(filters.first().contains("*.html")) << filters.first().toStdString();

    std::filesystem::create_directories(home + "/Downloads");
    std::tie(folder, filters) = dialogOnOpen();
    EXPECT_EQ(folder, QDir(QString::fromStdString(home + "/Downloads")).absolutePath());
}

} // namespace
