#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

// A program a test starts and may kill, its standard output read through a
// pipe; its standard error is this process's.
//
// Started with posix_spawn, not QProcess: Qt starts a program with a clone
// that shares this process's memory until the exec and goes through the
// race detector's clone hook, whose after-fork half then runs in this
// process's memory and leaves its main thread's locks unseen (false reports)
// and its own accesses unchecked. posix_spawn's clone calls nothing of the
// detector's in the child.
class ChildProcess {
public:
    // The child has this process's environment with the given variables set.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::map<std::string, std::string>& environment = {});
    // Kills a child still running and waits for it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False, with the reason in error(), when the program could not be started.
    bool started() const { return pid > 0; }
    const std::string& error() const { return failure; }

    // What the child wrote to its standard output since the last read: waits up
    // to timeout for the first bytes, then takes what is there without waiting.
    std::string read(std::chrono::milliseconds timeout);
    bool running();
    void kill();
    // False when the child was still running at the timeout.
    bool waitForExit(std::chrono::milliseconds timeout);
    // The signal that ended the child; 0 when it exited or runs.
    int terminatingSignal() const;
    // The child's exit status; -1 when a signal ended it or it runs.
    int exitCode() const;

private:
    bool reap(bool block);

    pid_t pid = -1;
    int output = -1;
    int status = 0;
    bool ended = false;
    std::string failure;
};
