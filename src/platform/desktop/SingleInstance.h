#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// One running copy of the program per user and settings folder. The first
// process to claim it listens on a local socket; a later one hands its
// arguments over that socket and is told to exit.
//
// The socket lives in $XDG_RUNTIME_DIR when that is a folder of ours that no
// one else can enter, else in a private folder of ours under $TMPDIR (or
// /tmp). It is named after the settings folder, so copies run with another
// $XDG_CONFIG_HOME (or $HOME) are instances of their own. A lock file beside it,
// held for the process's life, tells the running copy from a socket left by one
// that was killed. Both ends check that the other runs as the same user; the
// running copy reads at most a bounded message from each client and drops a
// client that takes too long, so no client can hold its main thread.
class SingleInstance {
public:
    enum class Claim {
        Running,   // this process is the running copy
        Forwarded, // another copy runs and took the arguments
        Failed,    // neither: no private folder, or the running copy did not answer
    };
    using Handler = std::function<void(const std::vector<std::string>& arguments)>;

    // Largest message a client may send, arguments and separators together.
    static constexpr std::size_t maximumMessageSize = 64 * 1024;

    SingleInstance();
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Claims the instance, or hands arguments to the copy that holds it and
    // waits at most the timeout for its answer. Needs no event loop, so it may
    // run before the application object is made. error, when given, says why
    // on Failed.
    Claim claim(const std::vector<std::string>& arguments,
                std::chrono::milliseconds timeout = std::chrono::seconds(3),
                std::string* error = nullptr);

    // After a Running claim: serves clients on this thread's event loop (the
    // main thread's) and calls handler there with each client's arguments,
    // in the order they were received. Clients that came before this call wait
    // in the socket's queue.
    void serve(Handler handler);

    // The socket this process would claim, from the current environment.
    static std::string socketPath();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};
