// The start command (scripts/start.sh) as a person runs it, with the program
// already built in this build folder: it starts the program in the tray as
// the person who ran it, leaves it running and says how to use it; run by
// root through sudo, the program runs as the user who called sudo.
#include "e2e/AppHome.h"
#include "e2e/DesktopSession.h"
#include "support/TestSupport.h"

#include <QProcess>
#include <QRegularExpression>

#include <csignal>
#include <filesystem>
#include <map>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

using namespace std::chrono_literals;
using TestSupport::runUntil;

struct Started {
    int code = -1;
    std::string output;
    pid_t pid = 0; // the program's, as the paragraph names it
};

Started runStartCommand(QProcessEnvironment environment) {
    environment.insert("QM_BUILD_DIR", QM_BINARY_DIR);
    QProcess script;
    script.setProcessEnvironment(environment);
    script.setProcessChannelMode(QProcess::MergedChannels);
    script.start("bash", {QStringLiteral(QM_SOURCE_DIR "/scripts/start.sh")});
    // It configures and checks the build (all up to date here) before it starts
    // the program: generous on a loaded machine.
    Started started;
    if (!script.waitForFinished(240000)) {
        script.kill();
        script.waitForFinished(5000);
    } else if (script.exitStatus() == QProcess::NormalExit) {
        started.code = script.exitCode();
    }
    started.output = script.readAll().toStdString();
    auto match = QRegularExpression("process (\\d+)").match(QString::fromStdString(started.output));
    if (match.hasMatch())
        started.pid = match.captured(1).toInt();
    return started;
}

// The real user id of a process, from /proc.
long uidOf(pid_t pid) {
    std::istringstream status(TestSupport::readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Uid:", 0) == 0)
            return std::stol(line.substr(4));
    return -1;
}

std::map<std::string, std::string> environmentOf(pid_t pid) {
    std::map<std::string, std::string> entries;
    std::istringstream in(TestSupport::readFile("/proc/" + std::to_string(pid) + "/environ"));
    for (std::string entry; std::getline(in, entry, '\0');)
        if (auto equals = entry.find('='); equals != std::string::npos)
            entries[entry.substr(0, equals)] = entry.substr(equals + 1);
    return entries;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class StartScriptTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        ASSERT_TRUE(desktop.isReady()) << "no Xvfb with trayer";
        appHome = std::make_unique<AppHome>(root + "/person");
    }

    void TearDown() override {
        // The program runs on after the command, in a session of its own.
        if (program > 0 && ::kill(program, SIGTERM) == 0)
            runUntil([&] { return ::kill(program, 0) != 0; }, 10s);
        SandboxTest::TearDown();
    }

    DesktopSession desktop;
    std::unique_ptr<AppHome> appHome;
    pid_t program = 0;
};

TEST_F(StartScriptTest, StartsTheProgramInTheTrayAsThePersonAndSaysHowToUseIt) {
    // A shortcut the person changed is the one named.
    appHome->setSettings("<key>kShowShortcut</key><string>Ctrl+Alt+K</string>");
    QProcessEnvironment environment = appHome->environment(desktop.displayName());
    environment.remove("SUDO_USER");
    Started started = runStartCommand(environment);
    program = started.pid;
    ASSERT_EQ(started.code, 0) << started.output;
    ASSERT_GT(program, 0) << started.output;

    EXPECT_TRUE(runUntil([&] { return desktop.trayWidth() > 2; })) << "no tray icon";
    EXPECT_EQ(uidOf(program), static_cast<long>(::getuid()));
    const std::string& said = started.output;
    for (const std::string& part :
         {std::string("its icon is in the system tray"), std::string("Ctrl+Alt+K opens"),
          std::string("Ctrl+Alt+Shift+Space the one over the links you copied"),
          std::string("quillmote --browser`"), std::string("Quit Quillmote"),
          std::string("Settings: ~/.config/com.pebblewright.Quillmote.plist;"),
          std::string("custom bookmarks: ~/.local/share/com.pebblewright.Quillmote/text.txt;")})
        EXPECT_TRUE(contains(said, part)) << part << "\nin:\n" << said;
    // What the program says goes to a log in the person's state folder.
    const std::string log = appHome->root + "/state/Quillmote/quillmote.log";
    EXPECT_TRUE(contains(said, log)) << said;
    EXPECT_TRUE(fs::is_regular_file(log));

    // The command ended; the program runs on and a second start hands over to it.
    ASSERT_EQ(::kill(program, 0), 0);
    Started again = runStartCommand(environment);
    EXPECT_EQ(again.code, 0) << again.output;
    EXPECT_TRUE(contains(again.output, "Quillmote was already running")) << again.output;
    EXPECT_FALSE(desktop.waitForWindow("^Quillmote$").isEmpty());
}

TEST_F(StartScriptTest, RunByRootThroughSudoRunsTheProgramAsThatUserInTheirEnvironment) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can start a program as another user";
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t uid = nobody->pw_uid;
    const std::string nobodyHome = nobody->pw_dir;
    // The program must be reachable by that user, as from a person's checkout.
    QProcess reach;
    reach.start("setpriv", {"--reuid=" + QString::number(uid), "--regid=" + QString::number(uid),
                            "--clear-groups", "test", "-x", QM_BINARY_DIR "/quillmote"});
    reach.waitForFinished(10000);
    if (reach.exitCode() != 0)
        GTEST_SKIP() << "nobody cannot reach " QM_BINARY_DIR "/quillmote";

    // What sudo leaves of root's environment.
    QProcessEnvironment environment;
    environment.insert("PATH", QProcessEnvironment::systemEnvironment().value("PATH"));
    environment.insert("HOME", "/root");
    environment.insert("DISPLAY", desktop.displayName());
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("SUDO_USER", "nobody");
    // Kept by `sudo -E`: handed on unless it is root's. The settings folder
    // also names the running copy, so this one is the test's own.
    const std::string config = root + "/nobody-config";
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config));
    environment.insert("XDG_DATA_HOME", "/root/.local/share");
    Started started = runStartCommand(environment);
    program = started.pid;
    ASSERT_EQ(started.code, 0) << started.output;
    ASSERT_GT(program, 0) << started.output;

    EXPECT_TRUE(runUntil([&] { return desktop.trayWidth() > 2; })) << "no tray icon";
    EXPECT_EQ(uidOf(program), static_cast<long>(uid));
    EXPECT_TRUE(contains(started.output, "Starting Quillmote as nobody")) << started.output;
    EXPECT_TRUE(contains(started.output, "as nobody)")) << started.output;
    auto entries = environmentOf(program);
    EXPECT_EQ(entries["HOME"], nobodyHome);
    EXPECT_EQ(entries["USER"], "nobody");
    EXPECT_EQ(entries["DISPLAY"], desktop.displayName().toStdString());
    EXPECT_EQ(entries["XDG_CONFIG_HOME"], config);
    EXPECT_EQ(entries.count("XDG_DATA_HOME"), 0u) << entries["XDG_DATA_HOME"];
    EXPECT_EQ(entries.count("SUDO_USER"), 0u);
}

} // namespace
