// The custom bookmarks editor: what it shows, when it saves, and importing an
// HTML bookmarks export.
#include "interface/editor/CustomBookmarksWindowController.h"
#include "collection/index/Bookmarks.h"
#include "collection/model/Constants.h"
#include "collection/sync/DataHelper.h"
#include "platform/cloud/CloudContainer.h"
#include "platform/files/FileManager.h"
#include "platform/files/UserDefaults.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/NotificationCenter.h"
#include "support/OtherMachine.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace fs = std::filesystem;
using TestSupport::runUntil;

class CustomBookmarksEditorTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        cloudDir = root + "/cloud";
        fs::create_directories(cloudDir);
        setenv("QUILLMOTE_CLOUD_DIR", cloudDir.c_str(), 1);
        // A refresh left running by an earlier test would swallow the next one.
        ASSERT_TRUE(runUntil([] { return !Bookmarks::shared().isRefreshing(); }));
    }
    void TearDown() override {
        ASSERT_TRUE(runUntil([] { return !Bookmarks::shared().isRefreshing(); }));
        unsetenv("QUILLMOTE_CLOUD_DIR");
        SandboxTest::TearDown();
    }

    // The sync object has found or made the cloud record (from a first text),
    // so uploads go out.
    static void prepareSync() {
        // The shared sync object outlives each test: it prepares again, in
        // this test's cloud folder.
        DataHelper::shared().readyToSync = false;
        TestSupport::writeFile(Constants::customBookmarksFileURL(), "Seed,https://seed.example/\n");
        bool prepared = false;
        DataHelper::shared().prepareCloudRecord([&] { prepared = true; });
        ASSERT_TRUE(runUntil([&] { return prepared; }));
        ASSERT_TRUE(DataHelper::shared().readyToSync);
    }

    // Whether another machine on the same cloud folder comes to fetch text.
    bool otherMachineSees(const std::string& text) const {
        auto settings = std::make_shared<UserDefaults>(root + "/other.plist");
        settings->setString("customFilePath", root + "/other.txt");
        auto other = DataHelper::make(settings, cloudDir);
        bool prepared = false;
        other->prepareCloudRecord([&] { prepared = true; });
        EXPECT_TRUE(runUntil([&] { return prepared; }));
        std::optional<std::string> last;
        const bool seen = runUntil(
            [&] {
                std::optional<std::optional<std::string>> fetched;
                other->fetchCloudText([&](auto t, auto) { fetched = t; });
                EXPECT_TRUE(runUntil([&] { return fetched.has_value(); }));
                last = fetched ? *fetched : std::nullopt;
                return last == text;
            },
            std::chrono::seconds(5));
        EXPECT_EQ(last, text);
        return seen;
    }

    // Shows the editor and makes it the active window.
    static void showActive(CustomBookmarksWindowController& editor) {
        editor.showWindow();
        ASSERT_TRUE(runUntil([&] { return editor.window()->isActiveWindow(); }));
    }

    static std::string fileText() {
        return TestSupport::readFile(Constants::customBookmarksFileURL());
    }

    // The user replaces the whole text with text (line ends kept as given).
    static void type(CustomBookmarksWindowController& editor, const std::string& text) {
        editor.bookmarksTextView->setString(text);
        editor.bookmarksTextView->document()->setModified(true);
    }

    // The record version in the cloud folder ("" when there is none).
    std::string cloudTag() const {
        std::optional<std::string> tag;
        bool answered = false;
        CloudContainer(DataHelper::containerIdentifier, cloudDir)
            .privateCloudDatabase()
            .fetchRecord(DataHelper::noteRecordID(), [&](auto record, auto) {
                tag = record ? record->recordChangeTag() : std::nullopt;
                answered = true;
            });
        EXPECT_TRUE(runUntil([&] { return answered; }));
        return tag.value_or("");
    }

    // One sync step of this machine, as its timer runs it.
    static void syncHere() {
        bool done = false;
        DataHelper::shared().fetchCloudText([&](auto text, auto record) {
            DataHelper::shared().applyFetchedRecord(text, record);
            done = true;
        });
        ASSERT_TRUE(runUntil([&] { return done; }));
        TestSupport::pump(std::chrono::milliseconds(0));
        bool drained = false;
        Dispatch::main([&] { drained = true; });
        ASSERT_TRUE(runUntil([&] { return drained; }));
    }

    static std::vector<std::string> keptTexts() {
        std::vector<std::string> texts;
        for (const auto& path : DataHelper::keptAsideFiles(Constants::customBookmarksFileURL()))
            texts.push_back(TestSupport::readFile(path));
        return texts;
    }

    std::string cloudDir;
};

TEST_F(CustomBookmarksEditorTest, ShowsTheFileUnwrappedInAFixedPitchFont) {
    TestSupport::writeFile(Constants::customBookmarksFileURL(), "A,https://a.example/\r\n");
    CustomBookmarksWindowController editor;
    editor.window();
    ASSERT_TRUE(editor.bookmarksTextView);
    EXPECT_EQ(editor.bookmarksTextView->string(), "A,https://a.example/\r\n");
    EXPECT_EQ(editor.bookmarksTextView->lineWrapMode(), QPlainTextEdit::NoWrap);
    // Every character as wide as another (some monospaced fonts, as Noto Sans
    // Mono, do not declare themselves fixed-pitch to the font database).
    const QFontMetricsF metrics(editor.bookmarksTextView->font());
    EXPECT_EQ(metrics.horizontalAdvance("iiii"), metrics.horizontalAdvance("WWWW"));
    EXPECT_EQ(editor.bookmarksTextView->font().pixelSize(), 14);

    // A missing file shows as empty, and is made.
    fs::remove(Constants::customBookmarksFileURL());
    CustomBookmarksWindowController fresh;
    fresh.window();
    EXPECT_EQ(fresh.bookmarksTextView->string(), "");
    EXPECT_TRUE(FileManager::fileExists(Constants::customBookmarksFileURL()));
}

TEST_F(CustomBookmarksEditorTest, DeactivationSavesTheExactTextRefreshesAndUploads) {
    prepareSync();
    CustomBookmarksWindowController editor;
    showActive(editor);
    fs::remove(Constants::customBookmarksFileURL());
    // Line ends, separators and no-break spaces go to the file as they are.
    const std::string text = "Docs\u00a0home,https://docs.example/\r\n"
                             "Two\u2028lines,https://two.example/\n"
                             "Para\u2029graph,https://p.example/";
    type(editor, text);
    EXPECT_FALSE(FileManager::fileExists(
        Constants::customBookmarksFileURL())); // a change alone writes nothing

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(runUntil([&] { return fileText() == text; }));
    // The save refreshed the index (it may have ended already while the
    // events were pumped): the saved text is in it.
    ASSERT_TRUE(runUntil([] { return !Bookmarks::shared().isRefreshing(); }));
    EXPECT_TRUE(Bookmarks::shared().containsMark(
        {"Docs\u00a0home", "https://docs.example/", Mark::Source::Custom, {}, {}, {}}));
    EXPECT_TRUE(otherMachineSees(text));
    struct stat st {};
    ASSERT_EQ(::stat(Constants::customBookmarksFileURL().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // made by the first save: the user's own

    // Unedited, the next deactivation writes and uploads nothing.
    TestSupport::writeFile(Constants::customBookmarksFileURL(), "changed behind its back");
    const std::string tag = cloudTag();
    showActive(editor);
    other.activateWindow();
    ASSERT_TRUE(runUntil([&] { return other.isActiveWindow(); }));
    ASSERT_TRUE(TestSupport::settleWithCloud());
    EXPECT_EQ(fileText(), "changed behind its back");
    EXPECT_EQ(cloudTag(), tag);

    // Real key presses are edits: the next deactivation saves them.
    showActive(editor);
    editor.bookmarksTextView->moveCursor(QTextCursor::End);
    QTest::keyClick(editor.bookmarksTextView, Qt::Key_Return);
    QTest::keyClicks(editor.bookmarksTextView, "Typed,https://typed.example/");
    other.activateWindow();
    EXPECT_TRUE(runUntil([&] { return fileText() == text + "\nTyped,https://typed.example/"; }));
}

TEST_F(CustomBookmarksEditorTest, ClosingSavesToo) {
    CustomBookmarksWindowController editor;
    showActive(editor);
    type(editor, "Closed,https://closed.example/");
    editor.window()->close();
    EXPECT_EQ(fileText(), "Closed,https://closed.example/");
    type(editor, "Hidden,https://hidden.example/");
    editor.showWindow();
    editor.close();
    EXPECT_EQ(fileText(), "Hidden,https://hidden.example/");
}

TEST_F(CustomBookmarksEditorTest, AFailedWriteStillRefreshesAndUploadsTheEditorsText) {
    prepareSync();
    CustomBookmarksWindowController editor;
    editor.window();
    // The file's folder is a file: nothing can be written there.
    TestSupport::writeFile(root + "/blocked", "");
    UserDefaults::standard().setString("customFilePath", root + "/blocked/text.txt");
    type(editor, "Unsaved,https://unsaved.example/\n");
    editor.didLoseFocus();
    EXPECT_TRUE(Bookmarks::shared().isRefreshing());
    EXPECT_TRUE(otherMachineSees("Unsaved,https://unsaved.example/\n"));
}

TEST_F(CustomBookmarksEditorTest, NewerCloudTextKeepsUnsavedEditsAside) {
    prepareSync();
    CustomBookmarksWindowController editor;
    editor.window();
    syncHere();
    // Shown unedited, a newer text replaces it.
    fs::create_directories(root + "/other");
    OtherMachine other(root, cloudDir);
    other.save("Seed,https://seed.example/\nNewer,https://newer.example/\n");
    syncHere();
    EXPECT_EQ(editor.bookmarksTextView->string(),
              "Seed,https://seed.example/\nNewer,https://newer.example/\n");
    EXPECT_TRUE(keptTexts().empty());
    EXPECT_EQ(editor.noticeText(), "");

    // Being typed, the edits are kept aside, and the window says where.
    type(editor, "Seed,https://seed.example/\nTyping,https://typing.example/\n");
    other.save("Seed,https://seed.example/\nNewest,https://newest.example/\n");
    syncHere();
    EXPECT_EQ(editor.bookmarksTextView->string(),
              "Seed,https://seed.example/\nNewest,https://newest.example/\n");
    EXPECT_EQ(keptTexts(), std::vector<std::string>{
                               "Seed,https://seed.example/\nTyping,https://typing.example/\n"});
    const auto kept = DataHelper::keptAsideFiles(Constants::customBookmarksFileURL());
    const QString name = QString::fromStdString(fs::path(kept.at(0)).filename().string());
    EXPECT_TRUE(editor.noticeText().contains("unsaved edits were kept aside"))
        << editor.noticeText().toStdString();
    EXPECT_TRUE(editor.noticeText().contains("Kept aside: \u201C\u2068" + name))
        << editor.noticeText().toStdString();
    // Leaving the window now sends nothing: nothing was typed since.
    const std::string tag = cloudTag();
    editor.didLoseFocus();
    ASSERT_TRUE(TestSupport::settleWithCloud());
    EXPECT_EQ(cloudTag(), tag);
}

TEST_F(CustomBookmarksEditorTest, AnEditorOpenOnAnOlderTextNeverErasesANewerOne) {
    prepareSync();
    CustomBookmarksWindowController editor;
    showActive(editor);
    syncHere();
    // The other machine adds a line; this editor, open on the older text,
    // is left unedited before its timer fetched the newer one.
    fs::create_directories(root + "/other");
    OtherMachine other(root, cloudDir);
    other.save("Seed,https://seed.example/\nTheirs,https://theirs.example/\n");
    const std::string theirs = cloudTag();
    editor.didLoseFocus();
    ASSERT_TRUE(TestSupport::settleWithCloud());
    EXPECT_EQ(cloudTag(), theirs);
    EXPECT_EQ(fileText(), "Seed,https://seed.example/\n");

    // Edited from the older text: the newer one stays in the folder and
    // comes here; this machine's text is kept aside.
    type(editor, "Seed,https://seed.example/\nMine,https://mine.example/\n");
    editor.didLoseFocus();
    ASSERT_TRUE(runUntil([&] {
        return editor.bookmarksTextView->string() ==
               "Seed,https://seed.example/\nTheirs,https://theirs.example/\n";
    }));
    EXPECT_EQ(cloudTag(), theirs);
    EXPECT_EQ(fileText(), "Seed,https://seed.example/\nTheirs,https://theirs.example/\n");
    EXPECT_EQ(keptTexts(),
              std::vector<std::string>{"Seed,https://seed.example/\nMine,https://mine.example/\n"});
    EXPECT_TRUE(runUntil([&] { return editor.noticeText().contains("saved a newer text first"); }))
        << editor.noticeText().toStdString();
    EXPECT_TRUE(editor.noticeText().contains("Kept aside:")) << editor.noticeText().toStdString();
    // Now edited from the newest text, it goes out.
    type(
        editor,
        "Seed,https://seed.example/\nTheirs,https://theirs.example/\nMine,https://mine.example/\n");
    editor.didLoseFocus();
    EXPECT_TRUE(otherMachineSees("Seed,https://seed.example/\nTheirs,https://theirs.example/"
                                 "\nMine,https://mine.example/\n"));
}

TEST_F(CustomBookmarksEditorTest, AFileThatCouldNotBeReadIsNeitherSavedNorSentUntilTheUserTypes) {
    prepareSync();
    const std::string path = Constants::customBookmarksFileURL();
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"Latin-1", [&] { TestSupport::writeFile(path, "Caf\xE9,https://cafe.example/\n"); },
         "it is not UTF-8 text"},
        {"over 64 MB",
         [&] {
             TestSupport::writeFile(path, "Big,https://big.example/\n");
             fs::resize_file(path, DataHelper::maxCustomTextBytes + 1);
         },
         "it is larger than 64 MB"},
        {"a folder",
         [&] {
             fs::remove(path);
             fs::create_directories(path + "/inside");
         },
         "it is not a regular file"},
    };
    const std::string tag = cloudTag();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(path);
        c.make();
        const auto before = fs::is_regular_file(path) ? TestSupport::readFile(path) : "";
        CustomBookmarksWindowController editor;
        showActive(editor);
        EXPECT_EQ(editor.bookmarksTextView->string(), "");
        const QString notice = editor.noticeText();
        EXPECT_TRUE(notice.contains("Could not read")) << notice.toStdString();
        EXPECT_TRUE(notice.contains(c.reason)) << notice.toStdString();
        EXPECT_TRUE(notice.contains("nothing is saved until you type here"))
            << notice.toStdString();
        // Left unedited: the file and the cloud stay as they are.
        editor.didLoseFocus();
        editor.window()->close();
        ASSERT_TRUE(TestSupport::settleWithCloud());
        if (fs::is_regular_file(path))
            EXPECT_TRUE(TestSupport::readFile(path) == before);
        else
            EXPECT_TRUE(fs::is_directory(path + "/inside"));
        EXPECT_EQ(cloudTag(), tag);
    }

    // Once the user types, the text is saved, and the bytes that could not
    // be shown are kept aside first.
    fs::remove_all(path);
    TestSupport::writeFile(path, "Caf\xE9,https://cafe.example/\n");
    CustomBookmarksWindowController editor;
    showActive(editor);
    type(editor, "Café,https://cafe.example/\n");
    editor.didLoseFocus();
    EXPECT_EQ(fileText(), "Café,https://cafe.example/\n");
    EXPECT_EQ(keptTexts(), std::vector<std::string>{"Caf\xE9,https://cafe.example/\n"});
    EXPECT_FALSE(editor.noticeText().contains("Could not read"))
        << editor.noticeText().toStdString();
    EXPECT_TRUE(otherMachineSees("Café,https://cafe.example/\n"));
}

TEST_F(CustomBookmarksEditorTest, ALinkWhoseTargetIsMissingIsNeverWritten) {
    const std::string path = Constants::customBookmarksFileURL();
    fs::create_directories(fs::path(path).parent_path());
    fs::remove(path);
    fs::create_symlink(root + "/unmounted/bookmarks.txt", path);
    CustomBookmarksWindowController editor;
    showActive(editor);
    EXPECT_EQ(editor.bookmarksTextView->string(), "");
    EXPECT_TRUE(editor.noticeText().contains("which is missing"))
        << editor.noticeText().toStdString();
    editor.didLoseFocus();
    type(editor, "Typed,https://typed.example/\n");
    editor.didLoseFocus();
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_FALSE(fs::exists(root + "/unmounted"));
    // What was typed is not lost: it is kept aside, and the window says so.
    EXPECT_EQ(keptTexts(), std::vector<std::string>{"Typed,https://typed.example/\n"});
    EXPECT_TRUE(editor.noticeText().contains("could not be saved"))
        << editor.noticeText().toStdString();

    // The target back, the next save writes through the link.
    fs::create_directories(root + "/unmounted");
    TestSupport::writeFile(root + "/unmounted/bookmarks.txt", "There,https://there.example/\n");
    type(editor, "Again,https://again.example/\n");
    editor.didLoseFocus();
    EXPECT_TRUE(fs::is_symlink(path));
    EXPECT_EQ(TestSupport::readFile(root + "/unmounted/bookmarks.txt"),
              "Again,https://again.example/\n");
}

TEST_F(CustomBookmarksEditorTest, ImportReplacesTheTextAndTheNextSaveStoresIt) {
    TestSupport::writeFile(Constants::customBookmarksFileURL(), "Kept?,https://kept.example/\n");
    CustomBookmarksWindowController editor;
    editor.window();
    std::optional<std::string> chosen = TestSupport::fixture("html/windows1252_declared.html");
    int asked = 0;
    editor.chooseImportFile = [&] {
        ++asked;
        return chosen;
    };
    const std::string imported = "Café Crème – Carte du jour,https://cafe.example.fr/carte\n";
    QPushButton* importButton = editor.window()->findChild<QPushButton*>("importButton");
    ASSERT_TRUE(importButton);
    importButton->click();
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(
        runUntil([&] { return editor.bookmarksTextView->string().rfind(imported, 0) == 0; }));
    EXPECT_EQ(fileText(), "Kept?,https://kept.example/\n"); // nothing written yet
    editor.didLoseFocus();
    EXPECT_EQ(fileText(), editor.bookmarksTextView->string());

    // Cancelled: nothing happens.
    chosen = std::nullopt;
    editor.bookmarksTextView->setString("Mine,https://mine.example/\n");
    editor.openFileForImport();
    ASSERT_TRUE(TestSupport::settleWithCloud());
    EXPECT_EQ(editor.bookmarksTextView->string(), "Mine,https://mine.example/\n");
}

TEST_F(CustomBookmarksEditorTest, ControlZTakesAnImportBack) {
    const std::string before = "Mine,https://mine.example/\r\nOther,https://other.example/\n";
    TestSupport::writeFile(Constants::customBookmarksFileURL(), before);
    CustomBookmarksWindowController editor;
    showActive(editor);
    editor.bookmarksTextView->setFocus();
    editor.bookmarksTextView->moveCursor(QTextCursor::End);
    QTest::keyClicks(editor.bookmarksTextView, "Typed,https://typed.example/");
    const std::string typed = editor.bookmarksTextView->string();
    std::optional<bool> replaced;
    editor.importBookmarksFile(TestSupport::fixture("html/windows1252_declared.html"),
                               [&](bool r) { replaced = r; });
    ASSERT_TRUE(runUntil([&] { return replaced.has_value(); }));
    ASSERT_TRUE(*replaced);
    ASSERT_NE(editor.bookmarksTextView->string(), typed);
    const std::string imported = editor.bookmarksTextView->string();

    // One Ctrl+Z: the list as it was before the import, line ends and all.
    QTest::keyClick(editor.bookmarksTextView, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.bookmarksTextView->string(), typed);
    // Redo brings the import again; undo once more, and the typing goes too.
    QTest::keyClick(editor.bookmarksTextView, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor.bookmarksTextView->string(), imported);
    QTest::keyClick(editor.bookmarksTextView, Qt::Key_Z, Qt::ControlModifier);
    while (editor.bookmarksTextView->document()->isUndoAvailable() &&
           editor.bookmarksTextView->string() != before)
        QTest::keyClick(editor.bookmarksTextView, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor.bookmarksTextView->string(), before);
    // Back at the text read: leaving saves nothing.
    TestSupport::writeFile(Constants::customBookmarksFileURL(), "untouched\n");
    editor.didLoseFocus();
    EXPECT_EQ(fileText(), "untouched\n");
}

TEST_F(CustomBookmarksEditorTest, UnreadableFilesLeaveTheEditorAsItWas) {
    CustomBookmarksWindowController editor;
    editor.window();
    editor.bookmarksTextView->setString("Mine,https://mine.example/\n");
    const std::string fifo = root + "/pipe.html";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {root + "/missing.html", root, fifo}) {
        std::optional<bool> replaced;
        editor.importBookmarksFile(path, [&](bool r) { replaced = r; });
        ASSERT_TRUE(runUntil([&] { return replaced.has_value(); })) << path;
        EXPECT_FALSE(*replaced) << path;
        EXPECT_EQ(editor.bookmarksTextView->string(), "Mine,https://mine.example/\n") << path;
    }
    // A readable file without bookmarks empties it.
    TestSupport::writeFile(root + "/none.html", "<html>nothing here</html>");
    std::optional<bool> replaced;
    editor.importBookmarksFile(root + "/none.html", [&](bool r) { replaced = r; });
    ASSERT_TRUE(runUntil([&] { return replaced.has_value(); }));
    EXPECT_TRUE(*replaced);
    EXPECT_EQ(editor.bookmarksTextView->string(), "");
}
