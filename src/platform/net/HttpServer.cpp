#include "platform/net/HttpServer.h"

#include <microhttpd.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <thread>

namespace {

// Bounds that hold whatever a client sends. A connection's request line and
// headers live in a pool of this size; a request that does not fit is answered
// 431 and closed (browsers send a few kilobytes, cookies of other local
// servers included).
constexpr std::size_t connectionMemory = 32 * 1024;
// Open connections per address: slow or idle clients beyond this are refused
// rather than allowed to take the memory of the process.
constexpr unsigned connectionLimit = 512;
// A connection that sends nothing this long is closed. Stopping the server
// closes every connection at once, so this only bounds idle clients.
constexpr unsigned idleSeconds = 5;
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

// The request's Host header; a request with two of them names no host we can
// trust and reads as having an empty one.
std::optional<std::string> hostOf(MHD_Connection* connection) {
    struct Found {
        int count = 0;
        const char* value = nullptr;
    } found;
    MHD_get_connection_values(
        connection, MHD_HEADER_KIND,
        [](void* cls, MHD_ValueKind, const char* key, const char* value) -> MHD_Result {
            if (strcasecmp(key, "Host") == 0) {
                auto* f = static_cast<Found*>(cls);
                ++f->count;
                f->value = value ? value : "";
            }
            return MHD_YES;
        },
        &found);
    if (found.count == 0)
        return std::nullopt;
    return found.count == 1 ? std::string(found.value) : std::string();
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

MHD_Result HttpServer::Dispatcher::serve(void* cls, MHD_Connection* connection, const char*,
                                         const char* method, const char*, const char*,
                                         std::size_t* uploadSize, void** requestState) {
    static int waiting, answered;
    if (*requestState == &answered) {
        *uploadSize = 0;
        return MHD_YES;
    }
    if (*requestState == nullptr &&
        !MHD_lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH) &&
        !MHD_lookup_connection_value(connection, MHD_HEADER_KIND,
                                     MHD_HTTP_HEADER_TRANSFER_ENCODING)) {
        *requestState = &waiting;
        return MHD_YES;
    }
    *requestState = &answered;
    *uploadSize = 0;

    auto* server = static_cast<HttpServer*>(cls);
    std::optional<Method> routed;
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) == 0)
        routed = Method::Get;
    else if (std::strcmp(method, MHD_HTTP_METHOD_OPTIONS) == 0)
        routed = Method::Options;
    if (!routed)
        return answer(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "",
                      {{MHD_HTTP_HEADER_ALLOW, "GET, OPTIONS"}});

    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    Request request(Connection{numericAddress(info ? info->client_addr : nullptr)},
                    hostOf(connection));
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
    for (auto& listener : bound) {
        unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ITC;
        listener->daemon = MHD_start_daemon(
            flags, 0, nullptr, nullptr, &Dispatcher::serve, this, MHD_OPTION_LISTEN_SOCKET,
            listener->socket, MHD_OPTION_THREAD_POOL_SIZE, workerThreads(),
            MHD_OPTION_CONNECTION_MEMORY_LIMIT, connectionMemory, MHD_OPTION_CONNECTION_LIMIT,
            connectionLimit, MHD_OPTION_CONNECTION_TIMEOUT, idleSeconds, MHD_OPTION_END);
        if (!listener->daemon)
            return release();
    }
    listeners = std::move(bound);
    return true;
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
        // worker threads take it out of their epoll sets only later, on their
        // own: closed now, the number could be gone (the library aborts) or
        // belong to another file by then.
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
    if (completion)
        completion();
}
