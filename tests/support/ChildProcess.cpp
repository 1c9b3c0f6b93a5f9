/*
 * Runs a program with posix_spawn, its standard output sent to a non-blocking pipe that the test
 * reads, and keeps its wait status once reaped. The constructor builds argv and an environment
 * merged from this process's own and the given overrides. On failure it leaves pid at -1 and a
 * message in failure. reap is the only caller of waitpid and latches ended, so later calls return
 * at once; running, waitForExit and the destructor all go through it.
 */
#include "support/ChildProcess.h"

#include "support/TestSupport.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX defines environ but no standard header declares it, hence the declaration here.
extern char** environ;

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::map<std::string, std::string>& environment) {
    int pipeEnds[2];
    // O_CLOEXEC keeps both ends from being inherited across any exec; the child gets only the copy
    // made onto its standard output.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        failure = std::string("pipe: ") + std::strerror(errno);
        return;
    }
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into strings, which must stay alive and unchanged until posix_spawn returns.
    for (std::string& s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string variable = *entry;
        // An inherited variable whose name is overridden is dropped, so each name appears once. An
        // entry without '=' counts its whole text as the name.
        if (!environment.count(variable.substr(0, variable.find('='))))
            variables.push_back(variable);
    }
    for (const auto& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : variables)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy; both pipe ends close at the exec.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    // posix_spawn returns its error number instead of setting errno.
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end, so once the child exits a read sees end of file instead of
    // waiting.
    close(pipeEnds[1]);
    if (spawned != 0) {
        pid = -1;
        close(pipeEnds[0]);
        failure = program + ": " + std::strerror(spawned);
        return;
    }
    output = pipeEnds[0];
    // Non-blocking, so read can drain what is there and stop on EAGAIN.
    fcntl(output, F_SETFL, fcntl(output, F_GETFL) | O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    if (started() && !ended) {
        ::kill(pid, SIGKILL);
        reap(true);
    }
    if (output >= 0)
        close(output);
}

std::string ChildProcess::read(std::chrono::milliseconds timeout) {
    std::string bytes;
    if (output < 0)
        return bytes;
    pollfd ready{output, POLLIN, 0};
    // A result of zero means the timeout passed and a negative one an error; either way nothing is
    // read.
    if (poll(&ready, 1, static_cast<int>(timeout.count())) <= 0)
        return bytes;
    char buffer[65536];
    for (;;) {
        ssize_t got = ::read(output, buffer, sizeof buffer);
        if (got > 0)
            bytes.append(buffer, static_cast<std::size_t>(got));
        else if (got < 0 && errno == EINTR)
            continue;
        else
            return bytes; // drained (EAGAIN) or the child's end closed
    }
}

bool ChildProcess::running() {
    return started() && !reap(false);
}

void ChildProcess::kill() {
    if (started() && !ended)
        ::kill(pid, SIGKILL);
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    return started() && TestSupport::waitUntil([this] { return reap(false); }, timeout);
}

int ChildProcess::terminatingSignal() const {
    return ended && WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

int ChildProcess::exitCode() const {
    return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// With WNOHANG, waitpid returns 0 while the child runs, so ended stays false. A call cut short by
// a signal (EINTR) is retried.
bool ChildProcess::reap(bool block) {
    if (ended)
        return true;
    pid_t got;
    do
        got = waitpid(pid, &status, block ? 0 : WNOHANG);
    while (got < 0 && errno == EINTR);
    ended = got == pid;
    return ended;
}
