#include "platform/net/HttpServer.h"

#include "platform/net/ConnectionGuard.h"
#include "platform/runtime/DescriptorLimit.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <thread>

namespace {

// Bounds that hold whatever a client sends. A connection's request line and
// headers live in a pool of this size; a request that does not fit is answered
// 431 and closed (browsers send a few kilobytes, cookies of other local
// servers included).
constexpr std::size_t connectionMemory = 32 * 1024;
// A connection that sends nothing this long is closed. Stopping the server
// closes every connection at once, so this only bounds idle clients.
constexpr unsigned idleSeconds = 5;
// A request head (line and headers) must be in within this time of the
// connection's opening or of the previous answer, however slowly it comes:
// browsers send theirs at once. The connection is closed otherwise.
constexpr std::chrono::seconds headSeconds{5};
constexpr int listenBacklog = 511;

unsigned workerThreads() {
    return std::clamp(std::thread::hardware_concurrency() / 2, 1u, 4u);
}

bool hasIpv6Loopback() {
    int sock = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    address.sin6_port = 0;
    bool bound = bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(sock);
    return bound;
}

// A listening socket on the loopback address of a family, or -1 when the port
// is taken. SO_REUSEADDR only: a restart may bind over connections in
// TIME_WAIT, while no other socket, of this process or another, can share
// the port (no SO_REUSEPORT).
int listenOn(int family, int port) {
    int sock = socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (sock < 0)
        return -1;
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    int rc;
    if (family == AF_INET6) {
        // IPv6 only: an IPv4 client never arrives here in mapped form.
        setsockopt(sock, IPPROTO_IPV6, IPV6_V6ONLY, &yes, sizeof yes);
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        address.sin6_port = htons(static_cast<std::uint16_t>(port));
        rc = bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        rc = bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (rc != 0 || ::listen(sock, listenBacklog) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

std::string numericAddress(const sockaddr* address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (!address)
        return {};
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text,
                  sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
                  sizeof text);
    return text;
}

bool isHeaderNameCharacter(char c) {
    // RFC 9110 token characters.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

bool isAuthorityCharacter(char c) {
    // What a host, an IPv6 literal and a port are written with; no user part.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("-._~[]:", c) != nullptr);
}

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The host a request names, as HttpServer::Request::host() tells it. The
// target is the request line's as sent (never unescaped).
std::optional<std::string> namedHost(MHD_Connection* connection, std::string_view target,
                                     std::string_view version, bool hiddenBytes) {
    if (hiddenBytes)
        return std::string();
    struct Found {
        int hosts = 0;
        bool malformed = false;
        std::string value;
    } found;
    MHD_get_connection_values_n(
        connection, MHD_HEADER_KIND,
        [](void* cls, MHD_ValueKind, const char* key, std::size_t keySize, const char* value,
           std::size_t valueSize) -> MHD_Result {
            auto* f = static_cast<Found*>(cls);
            std::string_view name(key ? key : "", key ? keySize : 0);
            // "Host : x" is not a Host header to a lenient reader: refused
            // rather than read as having none.
            if (name.empty() || !std::all_of(name.begin(), name.end(), isHeaderNameCharacter))
                f->malformed = true;
            if (equalIgnoringCase(name, "Host")) {
                ++f->hosts;
                f->value.assign(value ? value : "", value ? valueSize : 0);
            }
            return MHD_YES;
        },
        &found);
    // HTTP/1.1 requires a Host header, and the header may have been lost
    // to a malformed line.
    if (found.malformed || found.hosts > 1 || (found.hosts == 0 && version == "HTTP/1.1"))
        return std::string();
    std::optional<std::string> host;
    if (found.hosts == 1) {
        // A NUL, a control character or white space inside (a line folded
        // onto the next) names no host.
        if (!std::all_of(found.value.begin(), found.value.end(),
                         [](char c) { return static_cast<unsigned char>(c) > ' ' && c != 0x7f; }))
            return std::string();
        host = found.value;
    }
    // Origin form ("/path") and "*" leave the Host header to name the host.
    if (target.empty() || target.front() == '/' || target == "*")
        return host;
    // Absolute form ("http://host:port/path"): its authority is the host that
    // counts, and a Host header must name the same. Anything else (authority
    // form, a bare word) names no host.
    std::size_t scheme = target.find("://");
    if (scheme == std::string_view::npos || scheme == 0)
        return std::string();
    std::string_view authority = target.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (authority.empty() ||
        !std::all_of(authority.begin(), authority.end(), isAuthorityCharacter) ||
        !(equalIgnoringCase(target.substr(0, scheme), "http") ||
          equalIgnoringCase(target.substr(0, scheme), "https")))
        return std::string();
    if (host && !equalIgnoringCase(*host, authority))
        return std::string();
    return std::string(authority);
}

// What the daemon keeps for a request between calls, in its one pointer:
// how far the request is and the length of its target as sent. A number
// rather than an allocation, since a request whose head never completes is
// dropped without a call that could free one.
struct RequestState {
    enum Phase : std::uintptr_t { Started = 1, Waiting = 2, Answered = 3 };
    Phase phase = Started;
    std::size_t targetLength = 0;

    static RequestState of(void* pointer) {
        const auto bits = reinterpret_cast<std::uintptr_t>(pointer);
        if (bits == 0)
            return {};
        return {static_cast<Phase>(bits & 3), static_cast<std::size_t>(bits >> 2)};
    }
    void* pointer() const {
        return reinterpret_cast<void*>((static_cast<std::uintptr_t>(targetLength) << 2) | phase);
    }
};

// Called when a request line is in, before its headers.
void* requestStarted(void*, const char* target, MHD_Connection*) {
    return RequestState{RequestState::Started, target ? std::strlen(target) : 0}.pointer();
}

// Whether the request head holds more bytes than its parsed parts account
// for, written in the usual form ("Name: value" lines). The daemon reads
// header values as C strings, so bytes after a NUL in a value (or a line
// folded onto the previous one) never reach us: such a request names no
// host we can trust. A head written more tightly than usual (no space after
// the colon, bare line feeds) has fewer bytes and passes.
bool hidesBytes(MHD_Connection* connection, const char* method, const char* version,
                std::size_t targetLength) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
    if (!info)
        return false;
    std::size_t accounted = std::strlen(method ? method : "") + 1 + targetLength + 1 +
                            std::strlen(version ? version : "") + 2 + 2;
    MHD_get_connection_values_n(
        connection, MHD_HEADER_KIND,
        [](void* cls, MHD_ValueKind, const char*, std::size_t keySize, const char*,
           std::size_t valueSize) -> MHD_Result {
            *static_cast<std::size_t*>(cls) += keySize + 2 + valueSize + 2;
            return MHD_YES;
        },
        &accounted);
    return info->header_size > accounted;
}

// Keeps the request target as sent: "%2F" or "%00" must not become part of
// what is looked at.
std::size_t keepEscapes(void*, MHD_Connection*, char* text) {
    return std::strlen(text);
}

MHD_Result answer(MHD_Connection* connection, unsigned status, const std::string& body,
                  const HttpServer::HeaderFields& headers) {
    MHD_Response* response = MHD_create_response_from_buffer(
        body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response)
        return MHD_NO;
    for (const auto& [name, value] : headers)
        MHD_add_response_header(response, name.c_str(), value.c_str());
    MHD_Result queued = MHD_queue_response(connection, status, response);
    MHD_destroy_response(response);
    return queued;
}

} // namespace

void HttpServer::Response::send(std::string body) {
    if (sent)
        return;
    text = std::move(body);
    sent = true;
}

struct HttpServer::Listener {
    MHD_Daemon* daemon = nullptr;
    // Ours until handed to the daemon, and again after it stops listening.
    int socket = -1;
    // Handed back by a daemon that stopped listening; shut down, but closed
    // only once the daemon has stopped (see stopListening).
    int quiesced = -1;
};

HttpServer::HttpServer() = default;

HttpServer::~HttpServer() {
    stopListening();
    closeAllConnections([] {});
}

void HttpServer::addHandler(Method method, Handler handler) {
    std::lock_guard lock(handlerMutex);
    handlers[method] = std::move(handler);
}

void HttpServer::route(Method method, const Request& request, Response& response) {
    Handler handler;
    {
        std::lock_guard lock(handlerMutex);
        auto found = handlers.find(method);
        if (found != handlers.end())
            handler = found->second;
    }
    if (handler)
        handler(request, response);
}

// Runs on the daemon's threads: first when a request's line and headers are
// in, again when its body is (or would be) in. A request without a body is
// answered on the second call, which keeps the connection open for the next
// request. One that declares a body is answered on the first: the daemon
// then closes the connection without reading the body, so a body is never
// read, nor taken for the next request.
struct HttpServer::Dispatcher {
    static MHD_Result serve(void* cls, MHD_Connection* connection, const char*, const char* method,
                            const char*, const char*, std::size_t* uploadSize, void** requestState);
};

MHD_Result HttpServer::Dispatcher::serve(void* cls, MHD_Connection* connection, const char* url,
                                         const char* method, const char* version, const char*,
                                         std::size_t* uploadSize, void** requestState) {
    auto* server = static_cast<HttpServer*>(cls);
    RequestState state = RequestState::of(*requestState);
    if (state.phase == RequestState::Answered) {
        *uploadSize = 0;
        return MHD_YES;
    }
    if (state.phase == RequestState::Started) {
        server->guard->headArrived(connection);
        if (!MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                         MHD_HTTP_HEADER_CONTENT_LENGTH) &&
            !MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                         MHD_HTTP_HEADER_TRANSFER_ENCODING)) {
            *requestState = RequestState{RequestState::Waiting, state.targetLength}.pointer();
            return MHD_YES;
        }
    }
    *requestState = RequestState{RequestState::Answered, state.targetLength}.pointer();
    *uploadSize = 0;

    std::optional<Method> routed;
    // HEAD is answered as GET is; the daemon leaves the body out.
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) == 0 ||
        std::strcmp(method, MHD_HTTP_METHOD_HEAD) == 0)
        routed = Method::Get;
    else if (std::strcmp(method, MHD_HTTP_METHOD_OPTIONS) == 0)
        routed = Method::Options;
    if (!routed)
        return answer(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "",
                      {{MHD_HTTP_HEADER_ALLOW, "GET, HEAD, OPTIONS"}});

    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    Request request(Connection{numericAddress(info ? info->client_addr : nullptr)},
                    namedHost(connection, url ? url : "", version ? version : "",
                              hidesBytes(connection, method, version, state.targetLength)));
    Response response;
    server->route(*routed, request, response);
    return answer(connection, MHD_HTTP_OK, response.body(), response.headerFields());
}

bool HttpServer::listen(int port) {
    std::lock_guard lock(listenerMutex);
    if (!listeners.empty())
        return false;

    std::vector<std::unique_ptr<Listener>> bound;
    auto release = [&bound] {
        for (auto& listener : bound) {
            if (listener->daemon)
                MHD_stop_daemon(listener->daemon);
            else if (listener->socket >= 0)
                close(listener->socket);
        }
        return false;
    };
    for (int family : {AF_INET, AF_INET6}) {
        // A machine without an IPv6 loopback still serves on 127.0.0.1.
        if (family == AF_INET6 && !hasIpv6Loopback())
            continue;
        auto listener = std::make_unique<Listener>();
        listener->socket = listenOn(family, port);
        if (listener->socket < 0)
            return release();
        bound.push_back(std::move(listener));
    }
    // One cap for the connections of both listeners, sized from the
    // descriptor limit so that clients can never take every descriptor.
    auto connections = std::make_unique<ConnectionGuard>(
        ConnectionGuard::limitFor(DescriptorLimit::current()), headSeconds);
    guard = connections.get();
    const auto admit = [](void* cls, const sockaddr*, socklen_t) {
        return static_cast<ConnectionGuard*>(cls)->admits() ? MHD_YES : MHD_NO;
    };
    const auto notify = [](void* cls, MHD_Connection* connection, void**,
                           MHD_ConnectionNotificationCode code) {
        auto* bounds = static_cast<ConnectionGuard*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            const MHD_ConnectionInfo* info =
                MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
            bounds->opened(connection, info ? info->connect_fd : -1);
        } else {
            bounds->closed(connection);
        }
    };
    const auto completed = [](void* cls, MHD_Connection* connection, void**,
                              MHD_RequestTerminationCode) {
        static_cast<ConnectionGuard*>(cls)->answered(connection);
    };
    for (auto& listener : bound) {
        // poll(), not epoll: with epoll, handing the listening socket back
        // races the worker threads taking it out of their epoll sets, and
        // the library aborts the process when one of them loses the race.
        unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_POLL | MHD_USE_ITC;
        listener->daemon = MHD_start_daemon(
            flags, 0, +admit, guard, &Dispatcher::serve, this, MHD_OPTION_URI_LOG_CALLBACK,
            &requestStarted, nullptr, MHD_OPTION_LISTEN_SOCKET, listener->socket,
            MHD_OPTION_THREAD_POOL_SIZE, workerThreads(), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
            connectionMemory, MHD_OPTION_CONNECTION_LIMIT, static_cast<unsigned>(guard->limit()),
            MHD_OPTION_CONNECTION_TIMEOUT, idleSeconds, MHD_OPTION_NOTIFY_CONNECTION, +notify,
            guard, MHD_OPTION_NOTIFY_COMPLETED, +completed, guard, MHD_OPTION_UNESCAPE_CALLBACK,
            &keepEscapes, nullptr, MHD_OPTION_END);
        if (!listener->daemon) {
            release();
            guard = nullptr;
            return false;
        }
    }
    listeners = std::move(bound);
    connectionGuard = std::move(connections);
    return true;
}

std::size_t HttpServer::openConnections() const {
    std::lock_guard lock(listenerMutex);
    return connectionGuard ? connectionGuard->openCount() : 0;
}

std::size_t HttpServer::connectionLimit() const {
    std::lock_guard lock(listenerMutex);
    return connectionGuard ? connectionGuard->limit() : 0;
}

bool HttpServer::isListening() const {
    std::lock_guard lock(listenerMutex);
    return std::any_of(listeners.begin(), listeners.end(),
                       [](const auto& listener) { return listener->socket >= 0; });
}

void HttpServer::stopListening() {
    std::lock_guard lock(listenerMutex);
    for (auto& listener : listeners) {
        if (listener->socket < 0)
            continue;
        // The daemon hands its listening socket back and keeps serving the
        // connections it has; shutting the socket down refuses new ones. Its
        // worker threads stop polling it only later, on their own: closed
        // now, the number could belong to another file by then.
        MHD_quiesce_daemon(listener->daemon);
        shutdown(listener->socket, SHUT_RDWR);
        listener->quiesced = listener->socket;
        listener->socket = -1;
    }
}

void HttpServer::closeAllConnections(const std::function<void()>& completion) {
    std::vector<std::unique_ptr<Listener>> closing;
    {
        std::lock_guard lock(listenerMutex);
        closing = std::move(listeners);
        listeners.clear();
    }
    // Closes every connection, waits for handlers that still run (their
    // answers go unsent) and for the daemon's threads, and closes the
    // listening socket if it still has it.
    for (auto& listener : closing) {
        MHD_stop_daemon(listener->daemon);
        if (listener->quiesced >= 0)
            close(listener->quiesced);
    }
    // No daemon runs now that could reach the guard.
    {
        std::lock_guard lock(listenerMutex);
        if (listeners.empty()) {
            connectionGuard.reset();
            guard = nullptr;
        }
    }
    if (completion)
        completion();
}
