#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

// Bounds the connections of one server across all its listeners: how many
// may be open at once, and how long a request head may take to arrive. A
// head is due within the deadline of its connection's opening or of the
// previous answer, however slowly its bytes trickle in (an idle timeout alone
// is renewed by every byte); an overdue connection's socket is shut down,
// which its server sees as the client leaving.
class ConnectionGuard {
public:
    using Clock = std::chrono::steady_clock;

    ConnectionGuard(std::size_t limit, std::chrono::milliseconds headDeadline);
    // Stops watching; shuts nothing down.
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    // Whether another connection may be accepted now.
    bool admits() const;
    std::size_t openCount() const;
    std::size_t limit() const { return cap; }

    // The server's calls, on its threads. key names the connection from its
    // opening until closed() returns; fd is its socket, which the server must
    // not close before calling closed(). A connection opened beyond the cap
    // (several threads passed admits() at once) is shut down at once.
    void opened(const void* key, int fd);
    void headArrived(const void* key);
    void answered(const void* key);
    void closed(const void* key);

    // A cap well under a descriptor limit: a quarter of it, 16 to 512.
    static std::size_t limitFor(std::uint64_t descriptorLimit);

private:
    struct Entry {
        int fd = -1;
        std::optional<Clock::time_point> headDue;
    };
    void watch();

    const std::size_t cap;
    const std::chrono::milliseconds deadline;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::map<const void*, Entry> connections;
    std::thread watcher;
};
