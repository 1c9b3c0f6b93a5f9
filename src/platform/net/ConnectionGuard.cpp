#include "platform/net/ConnectionGuard.h"

#include <sys/socket.h>

#include <algorithm>

ConnectionGuard::ConnectionGuard(std::size_t limit, std::chrono::milliseconds headDeadline)
    : cap(limit), deadline(headDeadline), watcher([this] { watch(); }) {}

ConnectionGuard::~ConnectionGuard() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    watcher.join();
}

bool ConnectionGuard::admits() const {
    std::lock_guard lock(mutex);
    return connections.size() < cap;
}

std::size_t ConnectionGuard::openCount() const {
    std::lock_guard lock(mutex);
    return connections.size();
}

void ConnectionGuard::opened(const void* key, int fd) {
    std::lock_guard lock(mutex);
    // admits() and opened() are apart, and listeners accept on several
    // threads: a connection that finds the cap reached here is shut down at
    // once and never counted, so no more than the cap are ever served.
    if (connections.size() >= cap) {
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
        return;
    }
    connections[key] = Entry{fd, Clock::now() + deadline};
}

void ConnectionGuard::headArrived(const void* key) {
    std::lock_guard lock(mutex);
    if (auto found = connections.find(key); found != connections.end())
        found->second.headDue.reset();
}

void ConnectionGuard::answered(const void* key) {
    std::lock_guard lock(mutex);
    if (auto found = connections.find(key); found != connections.end())
        found->second.headDue = Clock::now() + deadline;
}

void ConnectionGuard::closed(const void* key) {
    // Under the lock: once this returns, the watcher can no longer reach the
    // socket, and the server may close it (its number may then be reused).
    std::lock_guard lock(mutex);
    connections.erase(key);
}

std::size_t ConnectionGuard::limitFor(std::uint64_t descriptorLimit) {
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(descriptorLimit / 4, 16, 512));
}

void ConnectionGuard::watch() {
    // Overdue heads are looked for a few times per deadline, so one is closed
    // at most a quarter of the deadline late.
    const auto period = std::max(deadline / 4, std::chrono::milliseconds(50));
    std::unique_lock lock(mutex);
    while (!stopping) {
        wake.wait_for(lock, period);
        const auto now = Clock::now();
        for (auto& [key, entry] : connections) {
            if (entry.headDue && *entry.headDue <= now) {
                // Shut down, not closed: the socket stays the server's until
                // it reports the connection closed.
                ::shutdown(entry.fd, SHUT_RDWR);
                entry.headDue.reset();
            }
        }
    }
}
