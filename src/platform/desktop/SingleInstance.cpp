#include "platform/desktop/SingleInstance.h"

#include "platform/files/FileLock.h"
#include "platform/files/FileManager.h"
#include "platform/text/Digest.h"

#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Every message starts with this tag; anything else is not one of ours.
constexpr char messageTag[] = "quillmote-arguments-1";
constexpr char acknowledgement = 'k';
// A client that has not sent its whole message by then is dropped.
constexpr int clientTimeoutMs = 2000;
// Clients served at once; more wait in the socket's queue.
constexpr std::size_t maximumClients = 8;
// After a failed accept (no descriptor left, no memory) accepting waits this
// long, doubled on each failure in a row up to the last: the socket stays
// readable meanwhile, and a notifier left on would fire again at once.
constexpr int firstAcceptBackoffMs = 50;
constexpr int lastAcceptBackoffMs = 1000;

// A folder we own that no one else can enter or change.
bool isPrivateFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

std::string runtimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && isPrivateFolder(runtime))
        return runtime;
    std::string fallback = FileManager::appendPathComponent(
        FileManager::temporaryDirectory(), "quillmote-" + std::to_string(::geteuid()));
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // A folder of that name that someone else made, or left open, is not used.
    return isPrivateFolder(fallback) ? fallback : std::string();
}

// The settings folder names the instance: "quillmote-" and 16 hex digits of
// its digest.
std::string instanceName() {
    static const char hex[] = "0123456789abcdef";
    auto digest = Digest::sha256(FileManager::configHomeDirectory());
    std::string name = "quillmote-";
    for (int i = 0; i < 8; ++i) {
        name += hex[digest[i] >> 4];
        name += hex[digest[i] & 15];
    }
    return name;
}

bool fillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

bool peerIsSameUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 &&
           length == sizeof credentials && credentials.uid == ::geteuid();
}

std::string encode(const std::vector<std::string>& arguments) {
    std::string message(messageTag, sizeof messageTag); // with its NUL
    for (const std::string& argument : arguments) {
        message += argument;
        message += '\0';
    }
    return message;
}

// The arguments of a whole message, or false when it is not one.
bool decode(const std::string& message, std::vector<std::string>& arguments) {
    if (message.compare(0, sizeof messageTag, std::string(messageTag, sizeof messageTag)) != 0)
        return false;
    if (message.back() != '\0')
        return false;
    arguments.clear();
    std::size_t start = sizeof messageTag;
    while (start < message.size()) {
        std::size_t end = message.find('\0', start);
        arguments.push_back(message.substr(start, end - start));
        start = end + 1;
    }
    return true;
}

using Clock = std::chrono::steady_clock;

int remainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for events on fd until the deadline; false when it passed first.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

} // namespace

struct SingleInstance::Impl {
    // One client of the running copy: what it sent so far, and its deadline.
    struct Client {
        int fd = -1;
        std::string message;
        std::unique_ptr<QSocketNotifier> notifier;
        std::unique_ptr<QTimer> timer;
    };

    std::unique_ptr<FileLock> lock;
    std::string path;
    int listener = -1;
    std::unique_ptr<QSocketNotifier> acceptNotifier;
    // Runs acceptClients() again after a failed accept.
    std::unique_ptr<QTimer> acceptRetry;
    int acceptBackoffMs = 0;
    std::list<Client> clients;
    Handler handler;

    ~Impl() {
        acceptRetry.reset();
        acceptNotifier.reset();
        for (Client& client : clients) {
            client.notifier.reset();
            ::close(client.fd);
        }
        if (listener >= 0) {
            ::close(listener);
            ::unlink(path.c_str());
        }
    }

    bool listen(std::string* error) {
        sockaddr_un address;
        if (!fillAddress(path, address))
            return fail(error, "socket path too long");
        // A socket left by a copy that was killed: the lock says no one serves it.
        ::unlink(path.c_str());
        listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listener < 0)
            return fail(error, std::strerror(errno));
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::chmod(path.c_str(), 0600) != 0 || ::listen(listener, 16) != 0) {
            std::string reason = std::strerror(errno);
            ::close(listener);
            listener = -1;
            return fail(error, reason);
        }
        return true;
    }

    bool forward(const std::vector<std::string>& arguments, Clock::time_point deadline,
                 std::string* error) {
        sockaddr_un address;
        if (!fillAddress(path, address))
            return fail(error, "socket path too long");
        const std::string message = encode(arguments);
        if (message.size() > maximumMessageSize)
            return fail(error, "arguments too long");
        // The running copy may hold the lock but not listen yet: try again
        // until the deadline.
        for (;;) {
            // Non-blocking: a full queue answers EAGAIN instead of waiting.
            int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (fd < 0)
                return fail(error, std::strerror(errno));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                bool answered = send(fd, message, deadline, error);
                ::close(fd);
                return answered;
            }
            int reason = errno;
            ::close(fd);
            bool notYet = reason == ENOENT || reason == ECONNREFUSED || reason == EAGAIN;
            if (!notYet || remainingMs(deadline) == 0)
                return fail(error,
                            std::string("cannot reach the running copy: ") + std::strerror(reason));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    static bool send(int fd, const std::string& message, Clock::time_point deadline,
                     std::string* error) {
        if (!peerIsSameUser(fd))
            return fail(error, "the socket belongs to another user");
        std::size_t sent = 0;
        while (sent < message.size()) {
            if (!waitFor(fd, POLLOUT, deadline))
                return fail(error, "the running copy does not answer");
            ssize_t n = ::send(fd, message.data() + sent, message.size() - sent,
                               MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                return fail(error, std::strerror(errno));
            if (n > 0)
                sent += static_cast<std::size_t>(n);
        }
        ::shutdown(fd, SHUT_WR);
        char answer = 0;
        for (;;) {
            if (!waitFor(fd, POLLIN, deadline))
                return fail(error, "the running copy does not answer");
            ssize_t n = ::recv(fd, &answer, 1, MSG_DONTWAIT);
            if (n == 1 && answer == acknowledgement)
                return true;
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                return fail(error, "the running copy refused the arguments");
        }
    }

    void acceptClients() {
        while (clients.size() < maximumClients) {
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EAGAIN || errno == EWOULDBLOCK)
                    break;
                // The client stays queued; try again later rather than spin.
                return backOff();
            }
            acceptBackoffMs = 0;
            if (!peerIsSameUser(fd)) {
                ::close(fd);
                continue;
            }
            Client& client = clients.emplace_back();
            client.fd = fd;
            auto it = std::prev(clients.end());
            client.notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
            QObject::connect(client.notifier.get(), &QSocketNotifier::activated,
                             [this, it] { readClient(it); });
            client.timer = std::make_unique<QTimer>();
            client.timer->setSingleShot(true);
            QObject::connect(client.timer.get(), &QTimer::timeout, [this, it] { drop(it); });
            client.timer->start(clientTimeoutMs);
        }
        // At the limit, stop accepting until a client is done; the rest wait
        // in the queue.
        acceptNotifier->setEnabled(clients.size() < maximumClients);
    }

    void backOff() {
        acceptNotifier->setEnabled(false);
        acceptBackoffMs = acceptBackoffMs == 0 ? firstAcceptBackoffMs
                                               : std::min(acceptBackoffMs * 2, lastAcceptBackoffMs);
        if (!acceptRetry) {
            acceptRetry = std::make_unique<QTimer>();
            acceptRetry->setSingleShot(true);
            QObject::connect(acceptRetry.get(), &QTimer::timeout, [this] { acceptClients(); });
        }
        acceptRetry->start(acceptBackoffMs);
    }

    void readClient(std::list<Client>::iterator it) {
        char buffer[4096];
        for (;;) {
            ssize_t n = ::recv(it->fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                if (it->message.size() + static_cast<std::size_t>(n) > maximumMessageSize)
                    return drop(it);
                it->message.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return; // more to come
            if (n < 0)
                return drop(it); // a broken message is not acted on
            break;               // the client finished sending
        }
        std::vector<std::string> arguments;
        if (!decode(it->message, arguments))
            return drop(it);
        ::send(it->fd, &acknowledgement, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        drop(it);
        if (handler)
            handler(arguments);
    }

    void drop(std::list<Client>::iterator it) {
        it->notifier->setEnabled(false);
        it->timer->stop();
        ::close(it->fd);
        // The notifier and timer may be the senders of this call: delete later.
        it->notifier.release()->deleteLater();
        it->timer.release()->deleteLater();
        clients.erase(it);
        // A backed-off accept is retried by its own timer.
        if (acceptNotifier && !acceptNotifier->isEnabled() &&
            !(acceptRetry && acceptRetry->isActive()))
            QTimer::singleShot(0, acceptNotifier.get(), [this] { acceptClients(); });
    }

    static bool fail(std::string* error, const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    }
};

SingleInstance::SingleInstance() : impl(std::make_unique<Impl>()) {}

SingleInstance::~SingleInstance() = default;

std::string SingleInstance::socketPath() {
    std::string folder = runtimeFolder();
    return folder.empty() ? std::string()
                          : FileManager::appendPathComponent(folder, instanceName() + ".socket");
}

SingleInstance::Claim SingleInstance::claim(const std::vector<std::string>& arguments,
                                            std::chrono::milliseconds timeout, std::string* error) {
    auto deadline = Clock::now() + timeout;
    impl->path = socketPath();
    if (impl->path.empty()) {
        Impl::fail(error, "no private runtime folder");
        return Claim::Failed;
    }
    std::string lockPath = impl->path.substr(0, impl->path.size() - 7) + ".lock";
    auto lock = std::make_unique<FileLock>(lockPath, std::chrono::milliseconds(0));
    if (lock->locked()) {
        impl->lock = std::move(lock);
        return impl->listen(error) ? Claim::Running : Claim::Failed;
    }
    return impl->forward(arguments, deadline, error) ? Claim::Forwarded : Claim::Failed;
}

void SingleInstance::serve(Handler handler) {
    if (impl->listener < 0 || impl->acceptNotifier)
        return;
    impl->handler = std::move(handler);
    impl->acceptNotifier = std::make_unique<QSocketNotifier>(impl->listener, QSocketNotifier::Read);
    QObject::connect(impl->acceptNotifier.get(), &QSocketNotifier::activated,
                     [this] { impl->acceptClients(); });
}
