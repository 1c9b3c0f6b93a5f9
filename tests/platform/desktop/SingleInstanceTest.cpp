/*
 * Tests SingleInstance through a helper binary: it prints "running\n" when it becomes the running
 * copy, and "forwarded\n" when it hands its arguments to one that is already running and exits
 * with zero. In this process, claim must return Running before serve installs the handler. The
 * handler then receives each client's arguments on the main thread, in the order they arrive. Raw
 * socket clients check the wire format: a header including its NUL, then each argument ending in
 * NUL, answered by one byte. Stuck, oversized, foreign and other-user clients, and running out of
 * descriptors, must not block or wake the running copy again and again. The socket path follows
 * XDG_CONFIG_HOME and a private runtime folder.
 */
#include "platform/desktop/SingleInstance.h"
#include "platform/files/FileLock.h"
#include "platform/runtime/Dispatch.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QAbstractEventDispatcher>
#include <QEventLoop>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

const std::string helper = QM_BINARY_DIR "/tests/qm_single_instance";

// exitCode stays -1 unless ChildProcess reports one.
struct HelperRun {
    int exitCode = -1;
    std::string output;
};

// Runs the helper to its end, pumping this thread's loop meanwhile so that a
// running copy in this process serves it.
HelperRun runHelper(const std::vector<std::string>& arguments) {
    // runUntil pumps this thread's event loop, which is where serve handles the helper's
    // connection, so a blocking wait here would deadlock.
    ChildProcess process(helper, arguments);
    EXPECT_TRUE(process.started()) << process.error();
    std::string output;
    EXPECT_TRUE(TestSupport::runUntil([&] {
        output += process.read(std::chrono::milliseconds(0));
        return !process.running();
    }));
    output += process.read(std::chrono::milliseconds(0));
    return {process.exitCode(), output};
}

int connectRaw(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // snprintf cuts a long path to fit sun_path and always ends it with a NUL.
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    return fd;
}

// True when the running copy closed the connection without acknowledging.
bool closedWithoutAnswer(int fd) {
    char byte;
    bool closed = false;
    TestSupport::runUntil([&] {
        // Non-blocking read. Zero bytes means the peer closed; an error other than EAGAIN counts
        // as closed too; one byte is an acknowledgement and ends the wait with false. If the wait
        // times out, the result is also false.
        ssize_t n = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        closed = n == 0 || (n < 0 && errno != EAGAIN);
        return closed || n == 1;
    });
    return closed;
}

std::string message(const std::vector<std::string>& arguments) {
    // 22 bytes: the 21 characters of the literal plus its terminating NUL, which is part of the
    // header.
    std::string bytes("quillmote-arguments-1", 22);
    for (const std::string& argument : arguments)
        bytes += argument + '\0';
    return bytes;
}

// Each test's sandbox has its own settings folder, so its instance is its own.
class SingleInstanceTest : public SandboxTest {
protected:
    std::vector<std::vector<std::string>> received;
    // The handler asserts that it runs on the main thread and records every argument list it gets,
    // in order.
    SingleInstance::Handler collect() {
        return [this](const std::vector<std::string>& arguments) {
            EXPECT_TRUE(Dispatch::isMainThread());
            received.push_back(arguments);
        };
    }
};

TEST_F(SingleInstanceTest, SecondCopyHandsItsArgumentsToTheRunningOneAndExitsWithZero) {
    SingleInstance running;
    // Claiming with the default wait; the running copy can then serve.
    ASSERT_EQ(running.claim({}), SingleInstance::Claim::Running);
    running.serve(collect());

    const std::vector<std::vector<std::string>> cases = {
        {},
        {"quillmote://0123456789ABCDEF0123456789ABCDEF"},
        {"", "two words", "ünïcødé 漢字", "line\nbreak", std::string(20000, 'x')},
    };
    for (const auto& arguments : cases) {
        HelperRun run = runHelper(arguments);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.output, "forwarded\n");
    }
    // One entry per helper run, including the run with no arguments, in the order the runs were
    // made.
    EXPECT_EQ(received, cases);
}

TEST_F(SingleInstanceTest, SocketOfAKilledCopyDoesNotStopANewStart) {
    ChildProcess first(helper, {});
    std::string said;
    // Wait until the helper reports it is the running copy, so it has bound its socket.
    ASSERT_TRUE(TestSupport::runUntil([&] {
        said += first.read(std::chrono::milliseconds(0));
        return said == "running\n";
    }));
    first.kill();
    ASSERT_TRUE(first.waitForExit(std::chrono::seconds(30)));
    // A killed copy never removes its socket file; the new claim has to get past it.
    ASSERT_TRUE(fs::exists(SingleInstance::socketPath())); // left behind

    SingleInstance running;
    ASSERT_EQ(running.claim({}), SingleInstance::Claim::Running);
    running.serve(collect());
    EXPECT_EQ(runHelper({"again"}).exitCode, 0);
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"again"}}));
}

TEST_F(SingleInstanceTest, AnotherSettingsFolderIsAnotherInstance) {
    SingleInstance running;
    ASSERT_EQ(running.claim({}), SingleInstance::Claim::Running);
    const std::string mine = SingleInstance::socketPath();

    // Changing XDG_CONFIG_HOME changes the socket path, so the helper started with it also becomes
    // a running copy instead of forwarding.
    setenv("XDG_CONFIG_HOME", (root + "/other-config").c_str(), 1);
    EXPECT_NE(SingleInstance::socketPath(), mine);
    ChildProcess other(helper, {});
    std::string said;
    EXPECT_TRUE(TestSupport::runUntil([&] {
        said += other.read(std::chrono::milliseconds(0));
        return said == "running\n";
    }));
}

TEST_F(SingleInstanceTest, StuckOversizedAndForeignClientsNeverHoldTheRunningCopy) {
    SingleInstance running;
    ASSERT_EQ(running.claim({}), SingleInstance::Claim::Running);
    running.serve(collect());
    const std::string path = SingleInstance::socketPath();
    // The socket file is readable and writable only by its owner.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    // Clients that connect and send nothing, more of them than are served at once.
    std::vector<int> silent;
    // Twelve clients that connect and never write; serving must not wait on them forever.
    for (int i = 0; i < 12; ++i)
        silent.push_back(connectRaw(path));
    // One that sends more than a message may hold, one that is not ours.
    int oversized = connectRaw(path);
    // The argument alone is maximumMessageSize bytes, so header and NUL push the message over the
    // limit.
    std::string big = message({std::string(SingleInstance::maximumMessageSize, 'y')});
    std::size_t sent = 0;
    // Sends without blocking while the loop is pumped. It stops when everything is sent, or on an
    // error other than EAGAIN, because the running copy may close the connection part way through.
    TestSupport::runUntil([&] {
        ssize_t n =
            ::send(oversized, big.data() + sent, big.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        return sent == big.size() || (n < 0 && errno != EAGAIN);
    });
    ::shutdown(oversized, SHUT_WR);
    int foreign = connectRaw(path);
    const std::string junk = "GET / HTTP/1.0\r\n\r\n";
    ::send(foreign, junk.data(), junk.size(), MSG_NOSIGNAL);
    ::shutdown(foreign, SHUT_WR);

    // A real second copy still gets through, once the silent ones time out.
    HelperRun run = runHelper({"through"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(closedWithoutAnswer(oversized));
    EXPECT_TRUE(closedWithoutAnswer(foreign));
    // None of the bad clients gets the acknowledgement byte.
    for (int fd : silent) {
        EXPECT_TRUE(closedWithoutAnswer(fd));
        ::close(fd);
    }
    ::close(oversized);
    ::close(foreign);
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"through"}}));
}

// With every descriptor taken, accepting fails while the client stays queued:
// the running copy waits for descriptors instead of waking again at once,
// and serves the client once there are some.
TEST_F(SingleInstanceTest, NoDescriptorLeftHoldsTheClientWithoutSpinning) {
    SingleInstance running;
    ASSERT_EQ(running.claim({}), SingleInstance::Claim::Running);
    running.serve(collect());
    // Queued main-thread work is run first, so serving is fully set up before the descriptors run
    // out.
    ASSERT_TRUE(TestSupport::drainMainQueue());

    // The client's socket is made first: connecting needs no new descriptor.
    int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(client, 0);
    std::vector<int> taken;
    // Opens /dev/null until the process limit is hit; EMFILE confirms it is the per-process limit.
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        taken.push_back(fd);
    ASSERT_EQ(errno, EMFILE);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s",
                  SingleInstance::socketPath().c_str());
    // The connection waits in the listener's queue; accepting it would need a descriptor in this
    // process, and that is what fails.
    ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const std::string bytes = message({"--browser"});
    ASSERT_EQ(::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    ::shutdown(client, SHUT_WR);

    // Times the event loop woke while the client could not be accepted, in a
    // loop that sleeps whenever nothing is ready.
    int wakes = 0;
    // aboutToBlock fires each time the loop is going to sleep, so a notifier that keeps firing on
    // the unaccepted client drives the count up.
    auto counting = QObject::connect(QAbstractEventDispatcher::instance(),
                                     &QAbstractEventDispatcher::aboutToBlock, [&] { ++wakes; });
    QEventLoop loop;
    // A rate is counted over a window: the one fixed wait this test needs.
    QTimer::singleShot(1000, &loop, &QEventLoop::quit);
    loop.exec();
    QObject::disconnect(counting);
    // Taken before the descriptors are freed, which lets the client be served.
    const std::size_t receivedWhileFull = received.size();
    for (int fd : taken)
        ::close(fd);
    // Fewer than 200 sleeps in one second, with nothing delivered while the process was full.
    EXPECT_LT(wakes, 200) << "the notifier fired again and again";
    EXPECT_EQ(receivedWhileFull, 0u);

    EXPECT_TRUE(TestSupport::runUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"--browser"}}));
    char answer = 0;
    // The acknowledgement byte comes once the arguments are delivered.
    EXPECT_EQ(::recv(client, &answer, 1, 0), 1);
    ::close(client);
}

TEST_F(SingleInstanceTest, ClientOfAnotherUserIsRefused) {
    // Changing to another uid and gid in the child needs root.
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    // A runtime folder the other user can reach: the sandbox's parents are private.
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    // mkdtemp replaces the XXXXXX in place and makes the folder with mode 0700.
    char pattern[] = "/tmp/quillmote-peer-XXXXXX";
    const std::string runtime = ::mkdtemp(pattern);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    SingleInstance running;
    ASSERT_EQ(running.claim({}), SingleInstance::Claim::Running);
    running.serve(collect());
    const std::string path = SingleInstance::socketPath();
    // Let the other user reach the socket at all, so the credential check is
    // what refuses it.
    const std::string folder = fs::path(path).parent_path().string();
    ::chmod(folder.c_str(), 0711);
    ::chmod(path.c_str(), 0666);

    pid_t child = ::fork();
    if (child == 0) {
        // Exit codes: 3 the ids could not be set, 4 the connect failed, 1 an acknowledgement came
        // back, 0 it did not.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(3);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(4);
        std::string bytes = message({"from another user"});
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        ::shutdown(fd, SHUT_WR);
        char answer = 0;
        ::_exit(::recv(fd, &answer, 1, 0) == 1 ? 1 : 0);
    }
    int status = -1;
    // Waits without blocking while the loop is pumped, so the running copy can handle the child's
    // connection.
    TestSupport::runUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; });
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: acknowledged, 3/4: could not set up";
    // A client of this user after it is served; the other's never is.
    int own = connectRaw(path);
    const std::string bytes = message({"from this user"});
    ::send(own, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    ::shutdown(own, SHUT_WR);
    EXPECT_TRUE(TestSupport::runUntil([&] { return !received.empty(); }));
    ::close(own);
    EXPECT_EQ(received, (std::vector<std::vector<std::string>>{{"from this user"}}));
    std::error_code ec;
    fs::remove_all(runtime, ec);
}

TEST_F(SingleInstanceTest, CopyHoldingTheInstanceButNotAnsweringFailsTheClaimInTime) {
    const std::string path = SingleInstance::socketPath();
    // The lock file is the socket path with its last seven characters replaced by ".lock". A zero
    // wait tries once; holding the lock without serving looks like a copy that does not answer.
    FileLock held(path.substr(0, path.size() - 7) + ".lock", std::chrono::milliseconds(0));
    ASSERT_TRUE(held.locked());
    SingleInstance late;
    std::string error;
    // With a 200 ms limit the claim must give up with Failed and explain why in the error text.
    EXPECT_EQ(late.claim({"x"}, std::chrono::milliseconds(200), &error),
              SingleInstance::Claim::Failed);
    EXPECT_FALSE(error.empty());
}

TEST_F(SingleInstanceTest, RuntimeFolderThatIsNotPrivateIsReplacedByAPrivateOne) {
    const std::string tmp = root + "/tmp";
    fs::create_directories(tmp);
    setenv("TMPDIR", tmp.c_str(), 1);
    const std::string saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string open = root + "/open-runtime";
    fs::create_directories(open);
    ::chmod(open.c_str(), 0777);
    fs::create_directory_symlink(saved, root + "/linked-runtime");

    const std::string fallback = tmp + "/quillmote-" + std::to_string(::geteuid());
    // Empty, relative, world-writable and symlinked runtime folders are each rejected in favour of
    // TMPDIR/quillmote-<euid>, created with mode 0700.
    for (const char* runtime : {"", "relative/runtime", "open", "linked"}) {
        SCOPED_TRACE(runtime);
        std::string value = runtime;
        if (value == "open" || value == "linked")
            value = root + "/" + value + "-runtime";
        setenv("XDG_RUNTIME_DIR", value.c_str(), 1);
        EXPECT_EQ(fs::path(SingleInstance::socketPath()).parent_path(), fallback);
        EXPECT_EQ(fs::status(fallback).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // A fallback folder someone else left open is not used.
    ::chmod(fallback.c_str(), 0777);
    EXPECT_EQ(SingleInstance::socketPath(), "");
    SingleInstance none;
    EXPECT_EQ(none.claim({}), SingleInstance::Claim::Failed);

    // The runtime and temporary folders are restored for the tests that follow.
    setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    unsetenv("TMPDIR");
}

} // namespace
