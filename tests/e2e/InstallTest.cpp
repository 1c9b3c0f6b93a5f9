// `cmake --install` into a private prefix: the program, and a desktop entry
// that the desktop accepts and that handles quillmote:// links.
#include "support/TestSupport.h"

#include <QProcess>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// The defaults, code -1 and empty text, are what a program that never finishes within the timeout
// reports.
struct Output {
    int code = -1;
    std::string text;
};

Output run(const QString& program, const QStringList& arguments,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    // Merged channels put error text into the assertion messages too.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitCode(), process.readAll().toStdString()};
}

using InstallTest = SandboxTest;

TEST_F(InstallTest, InstallsTheProgramAndADesktopEntryThatHandlesItsLinks) {
    const std::string prefix = root + "/prefix";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Without DESTDIR, cmake installs straight into the prefix, so the paths checked below are
    // where the files really land.
    environment.remove("DESTDIR");
    Output install =
        run(QM_CMAKE_COMMAND,
            {"--install", QM_BINARY_DIR, "--prefix", QString::fromStdString(prefix)}, environment);
    ASSERT_EQ(install.code, 0) << install.text;
    EXPECT_TRUE(fs::is_regular_file(prefix + "/bin/quillmote"));

    const std::string entry = prefix + "/share/applications/com.pebblewright.Quillmote.desktop";
    Output validate = run("desktop-file-validate", {QString::fromStdString(entry)});
    EXPECT_EQ(validate.code, 0) << validate.text;
    const std::string text = TestSupport::readFile(entry);
    // The newline on each side makes each search match a whole line that is not the file's first.
    EXPECT_NE(text.find("\nExec=quillmote %u\n"), std::string::npos);
    EXPECT_NE(text.find("\nMimeType=x-scheme-handler/quillmote;\n"), std::string::npos);

    // A desktop with only this prefix's data names the entry as the handler.
    QProcessEnvironment desktop = QProcessEnvironment::systemEnvironment();
    // With data pointed only at the prefix and config at test folders, xdg-mime can find the
    // handler only through the installed entry.
    desktop.insert("XDG_DATA_HOME", QString::fromStdString(prefix + "/share"));
    desktop.insert("XDG_DATA_DIRS", QString::fromStdString(prefix + "/share"));
    desktop.insert("XDG_CONFIG_HOME", QString::fromStdString(configHome));
    desktop.insert("XDG_CONFIG_DIRS", QString::fromStdString(root + "/no-config"));
    desktop.insert("HOME", QString::fromStdString(home));
    // Unsetting these keeps xdg-mime on its generic lookup rather than a desktop-specific one.
    desktop.remove("XDG_CURRENT_DESKTOP");
    desktop.remove("DESKTOP_SESSION");
    Output query = run("xdg-mime", {"query", "default", "x-scheme-handler/quillmote"}, desktop);
    EXPECT_EQ(query.code, 0) << query.text;
    // The whole output must be exactly the entry's file name plus a newline.
    EXPECT_EQ(query.text, "com.pebblewright.Quillmote.desktop\n");

    EXPECT_NE(text.find("\nIcon=com.pebblewright.Quillmote\n"), std::string::npos);
    // The installed icon must be byte-for-byte the same as the source icon.
    EXPECT_EQ(TestSupport::readFile(
                  prefix + "/share/icons/hicolor/scalable/apps/com.pebblewright.Quillmote.svg"),
              TestSupport::readFile(QM_SOURCE_DIR "/resources/AppIcon.svg"));
}

} // namespace
