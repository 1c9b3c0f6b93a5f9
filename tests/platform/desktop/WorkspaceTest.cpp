/*
 * Checks how Workspace picks the application that opens a URL from freedesktop files: the user's
 * and the system's mimeapps.list, a desktop-specific list, mimeinfo.cache and desktop entries in
 * the XDG application folders. It also checks the icon taken from an entry and that openURL opens
 * nothing here. The fixture points XDG_DATA_DIRS and XDG_CONFIG_DIRS at folders inside the sandbox
 * and clears XDG_CURRENT_DESKTOP, saving the old values in SetUp and restoring them in TearDown.
 * Every query goes through Workspace::shared(), so answers it remembers must still follow files
 * that a test rewrites or removes between calls.
 */
#include "platform/desktop/Workspace.h"

#include "support/TestSupport.h"

#include <QColor>
#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace {

using TestSupport::writeFile;

// A desktop with its own application folders: the user's (XDG_DATA_HOME and
// XDG_CONFIG_HOME of the sandbox) and one system folder of each kind.
class WorkspaceTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        // Each variable is saved as an optional, so TearDown can tell "was unset" from "was empty"
        // and put back exactly what was there.
        for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"}) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        systemData = root + "/system-data";
        systemConfig = root + "/system-config";
        setenv("XDG_DATA_DIRS", systemData.c_str(), 1);
        setenv("XDG_CONFIG_DIRS", systemConfig.c_str(), 1);
        // Cleared so that a desktop-specific list only counts in the test that sets this variable
        // itself.
        unsetenv("XDG_CURRENT_DESKTOP");
    }
    void TearDown() override {
        // Restores each saved variable: set to its old value, or unset again if it had none.
        for (const auto& [name, value] : saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        SandboxTest::TearDown();
    }

    std::string userApp(const std::string& id) { return dataHome + "/applications/" + id; }
    std::string systemApp(const std::string& id) { return systemData + "/applications/" + id; }
    // Writes a minimal application entry; the Icon line is added only when an icon is given, so an
    // entry without it has no icon at all.
    void install(const std::string& path, const std::string& icon = "") {
        writeFile(path, "[Desktop Entry]\nType=Application\nName=App\nExec=app %u\n" +
                            (icon.empty() ? std::string() : "Icon=" + icon + "\n"));
    }
    std::optional<std::string> appFor(const std::string& url) {
        return Workspace::shared().urlForApplicationToOpenURL(url);
    }

    std::string systemData, systemConfig;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

TEST_F(WorkspaceTest, TheApplicationForAUrlFollowsTheDefaultsOfItsScheme) {
    install(userApp("browser.desktop"));
    install(systemApp("mailer.desktop"));
    // In a subfolder, so its desktop file ID is vendor-viewer.desktop: the folder is joined to the
    // name with '-', which is how mimeinfo.cache below names it.
    install(systemApp("vendor/viewer.desktop"));
    install(systemApp("system-browser.desktop"));
    // The user's list wins over the system's; an entry that is not installed is skipped.
    writeFile(configHome + "/mimeapps.list",
              "# mine\n[Default Applications]\n"
              "x-scheme-handler/https=gone.desktop;browser.desktop;\n"
              "[Added Associations]\nx-scheme-handler/mailto=mailer.desktop\n");
    // This https default loses to the user's list, but its http entry is used because the user's
    // list has none for http.
    writeFile(systemConfig + "/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/https=system-browser.desktop\n"
              "x-scheme-handler/http=system-browser.desktop\n");
    // Nothing set as default: the applications that declare the scheme.
    writeFile(systemData + "/applications/mimeinfo.cache",
              "[MIME Cache]\nx-scheme-handler/find=vendor-viewer.desktop;\n");

    // The scheme is matched without regard to case ("HTTPS" finds the same app). mailto comes from
    // Added Associations. A scheme nothing claims, a text without a scheme, and an empty string
    // all give nullopt.
    struct Case {
        std::string url;
        std::optional<std::string> app;
    } cases[] = {
        {"https://example.com/a?b=c", userApp("browser.desktop")},
        {"HTTPS://EXAMPLE.COM", userApp("browser.desktop")},
        {"http://example.com", systemApp("system-browser.desktop")},
        {"mailto:someone@example.com", systemApp("mailer.desktop")},
        {"find:q=x", systemApp("vendor/viewer.desktop")},
        {"gopher://example.com", std::nullopt},
        {"www.example.com", std::nullopt},
        {"not a url", std::nullopt},
        {"", std::nullopt},
    };
    // Each URL is looked up on its own, and a failure names it.
    for (const auto& c : cases)
        EXPECT_EQ(appFor(c.url), c.app) << c.url;
}

// Answers are remembered, and follow every change of the files they come from.
TEST_F(WorkspaceTest, AnswersFollowChangesOfTheFilesTheyComeFrom) {
    install(userApp("one.desktop"));
    install(userApp("two.desktop"));
    writeFile(configHome + "/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/https=one.desktop\n");
    // Two URLs that differ only after the scheme get the same answer: the choice goes by scheme
    // alone.
    EXPECT_EQ(appFor("https://a.example/"), userApp("one.desktop"));
    EXPECT_EQ(appFor("https://b.example/"), userApp("one.desktop"));

    // The list now starts with two.desktop, so the next answer must not be the one remembered from
    // before.
    writeFile(configHome + "/mimeapps.list",
              "[Default Applications]\nx-scheme-handler/https=two.desktop;one.desktop\n");
    EXPECT_EQ(appFor("https://a.example/"), userApp("two.desktop"));
    // two.desktop is gone, so the next entry on the same line, one.desktop, is used.
    std::filesystem::remove(userApp("two.desktop"));
    EXPECT_EQ(appFor("https://a.example/"), userApp("one.desktop"));
    // With no list left and no cache yet written, no application is found.
    std::filesystem::remove(configHome + "/mimeapps.list");
    EXPECT_EQ(appFor("https://a.example/"), std::nullopt);
    // The cache names one.desktop and a system copy is installed, yet the user's copy is expected:
    // the user's data folder comes before the system ones.
    writeFile(systemData + "/applications/mimeinfo.cache",
              "[MIME Cache]\nx-scheme-handler/https=one.desktop;\n");
    install(systemApp("one.desktop"));
    EXPECT_EQ(appFor("https://a.example/"), userApp("one.desktop"));

    // An icon follows its desktop entry.
    auto iconOfColour = [&](const std::string& name, Qt::GlobalColor colour) {
        const std::string file = root + "/" + name + ".png";
        QImage image(8, 8, QImage::Format_ARGB32);
        image.fill(colour);
        EXPECT_TRUE(image.save(QString::fromStdString(file)));
        return file;
    };
    install(userApp("one.desktop"), iconOfColour("icon-red", Qt::red));
    auto first = Workspace::shared().iconForFile(userApp("one.desktop"), 8);
    ASSERT_TRUE(first);
    // Asking twice for the same entry and size gives equal bytes.
    EXPECT_EQ(Workspace::shared().iconForFile(userApp("one.desktop"), 8), first);
    // Rewriting the entry with a blue icon must change the answer; the blue centre pixel shows the
    // red result was not kept.
    install(userApp("one.desktop"), iconOfColour("icon-blue", Qt::blue));
    auto second = Workspace::shared().iconForFile(userApp("one.desktop"), 8);
    ASSERT_TRUE(second);
    QImage shown;
    ASSERT_TRUE(shown.loadFromData(second->data(), static_cast<int>(second->size()), "PNG"));
    EXPECT_EQ(QColor(shown.pixel(4, 4)), QColor(Qt::blue));
}

TEST_F(WorkspaceTest, DesktopSpecificDefaultsComeFirstAndAFileGoesByItsType) {
    install(userApp("plain.desktop"));
    install(userApp("editor.desktop"));
    install(userApp("other.desktop"));
    writeFile(
        configHome + "/mimeapps.list",
        "[Default Applications]\ntext/plain=plain.desktop\nx-scheme-handler/https=other.desktop\n");
    // Desktop-specific lists are named after the lowercased parts of XDG_CURRENT_DESKTOP, so
    // "TestDesk" reads testdesk-mimeapps.list, which comes before the plain mimeapps.list.
    writeFile(configHome + "/testdesk-mimeapps.list",
              "[Default Applications]\nx-scheme-handler/https=editor.desktop\n");
    setenv("XDG_CURRENT_DESKTOP", "TestDesk:Generic", 1);
    EXPECT_EQ(appFor("https://example.com"), userApp("editor.desktop"));
    // File types come from the system's MIME database.
    setenv("XDG_DATA_DIRS", (systemData + ":/usr/share").c_str(), 1);
    writeFile(root + "/notes.txt", "hello\n");
    // A file URL goes by the type of the file, text/plain here, not by its scheme.
    EXPECT_EQ(appFor("file://" + root + "/notes.txt"), userApp("plain.desktop"));
}

TEST_F(WorkspaceTest, AnApplicationsIconComesFromItsDesktopEntry) {
    // A 48x48 image filled with one colour: when 32 is asked for, the icon is 32x32 and its centre
    // still has the exact colour.
    QImage image(48, 48, QImage::Format_ARGB32);
    image.fill(QColor(200, 30, 30));
    const std::string iconPath = root + "/red.png";
    ASSERT_TRUE(image.save(QString::fromStdString(iconPath)));
    install(userApp("red.desktop"), iconPath);
    install(userApp("themed.desktop"), "no-such-icon-anywhere");

    auto png = Workspace::shared().iconForFile(userApp("red.desktop"), 32);
    ASSERT_TRUE(png);
    QImage icon;
    ASSERT_TRUE(icon.loadFromData(png->data(), static_cast<int>(png->size()), "PNG"));
    EXPECT_EQ(icon.size(), QSize(32, 32));
    EXPECT_EQ(icon.pixelColor(16, 16).rgb(), QColor(200, 30, 30).rgb());

    // An icon name that no theme knows, and a file that is not there, give none.
    EXPECT_FALSE(Workspace::shared().iconForFile(userApp("themed.desktop")));
    EXPECT_FALSE(Workspace::shared().iconForFile(root + "/missing.desktop.txt"));
}

// In this test run openURL returns false both for a well-formed URL and for a malformed one.
TEST_F(WorkspaceTest, OffscreenNothingOpens) {
    EXPECT_FALSE(Workspace::shared().openURL("https://example.com"));
    EXPECT_FALSE(Workspace::shared().openURL("not a url"));
}

} // namespace
