// The custom bookmarks editor: what it shows, when it saves, and importing an
// HTML bookmarks export.
#include "interface/editor/CustomBookmarksWindowController.h"
#include "collection/index/Bookmarks.h"
#include "collection/index/Constants.h"
#include "collection/sync/DataHelper.h"
#include "platform/files/FileManager.h"
#include "platform/files/UserDefaults.h"
#include "platform/runtime/NotificationCenter.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPlainTextEdit>
#include <QPushButton>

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
    editor.bookmarksTextView->setString(text);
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
        {"Docs\u00a0home", "https://docs.example/", Bookmarks::Mark::Source::Custom, {}, {}, {}}));
    EXPECT_TRUE(otherMachineSees(text));
    struct stat st {};
    ASSERT_EQ(::stat(Constants::customBookmarksFileURL().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u); // made by the first save: the user's own

    // Unedited, the next deactivation writes and uploads all the same.
    TestSupport::writeFile(Constants::customBookmarksFileURL(), "changed behind its back");
    showActive(editor);
    other.activateWindow();
    EXPECT_TRUE(runUntil([&] { return fileText() == text; }));
}

TEST_F(CustomBookmarksEditorTest, ClosingSavesToo) {
    CustomBookmarksWindowController editor;
    showActive(editor);
    editor.bookmarksTextView->setString("Closed,https://closed.example/");
    editor.window()->close();
    EXPECT_EQ(fileText(), "Closed,https://closed.example/");
    editor.bookmarksTextView->setString("Hidden,https://hidden.example/");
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
    editor.bookmarksTextView->setString("Unsaved,https://unsaved.example/\n");
    editor.didLoseFocus();
    EXPECT_TRUE(Bookmarks::shared().isRefreshing());
    EXPECT_TRUE(otherMachineSees("Unsaved,https://unsaved.example/\n"));
}

TEST_F(CustomBookmarksEditorTest, NewerCloudTextReplacesUnsavedEdits) {
    TestSupport::writeFile(Constants::customBookmarksFileURL(), "Old,https://old.example/\n");
    CustomBookmarksWindowController editor;
    editor.window();
    editor.bookmarksTextView->setString("Unsaved edit,https://edit.example/\n");
    TestSupport::writeFile(Constants::customBookmarksFileURL(), "Newer,https://newer.example/\n");
    NotificationCenter::defaultCenter().post(Constants::cloudKitGotNewDataNotification);
    EXPECT_EQ(editor.bookmarksTextView->string(), "Newer,https://newer.example/\n");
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
    TestSupport::pump(std::chrono::milliseconds(100));
    EXPECT_EQ(editor.bookmarksTextView->string(), "Mine,https://mine.example/\n");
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
