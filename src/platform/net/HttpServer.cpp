#include "platform/net/HttpServer.h"

#include <httplib.h>

#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <thread>

namespace {

// Short enough that stopping closes idle keep-alive connections promptly,
// long enough that a browser reuses its connection for a page's requests.
constexpr time_t keepAliveSeconds = 1;
constexpr std::size_t keepAliveRequests = 100;
constexpr time_t readTimeoutSeconds = 2;
constexpr time_t writeTimeoutSeconds = 5;
// A worker serves one connection at a time; browsers open at most six per
// host, and a connection beyond the pool waits for a free worker.
constexpr std::size_t workerThreads = 16;
// Requests carry no body we read; refuse large ones before reading them.
constexpr std::size_t payloadLimit = 64 * 1024;

// SO_REUSEADDR only: a restart may bind over connections in TIME_WAIT, while
// no other socket, of this process or another, can share a port we listen on
// (the library's default would add SO_REUSEPORT).
void exclusiveSocketOptions(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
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

// Shuts down every connection that a listener on the loopback port accepted.
// The library offers no handle on its open connections and only ends them
// between requests, so a client sending its request slowly would keep a
// worker, and a close that waits for the workers, busy for as long as it
// likes. Shutting the socket down wakes the worker; the library still closes it.
void shutDownAcceptedConnections(int port) {
    DIR* fds = opendir("/proc/self/fd");
    if (!fds)
        return;
    while (const dirent* entry = readdir(fds)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0' || fd == dirfd(fds))
            continue;
        sockaddr_storage local{};
        socklen_t length = sizeof local;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &length) != 0)
            continue;
        bool ours = false;
        if (local.ss_family == AF_INET) {
            const auto& v4 = reinterpret_cast<const sockaddr_in&>(local);
            ours = ntohs(v4.sin_port) == port && v4.sin_addr.s_addr == htonl(INADDR_LOOPBACK);
        } else if (local.ss_family == AF_INET6) {
            const auto& v6 = reinterpret_cast<const sockaddr_in6&>(local);
            ours = ntohs(v6.sin6_port) == port && IN6_IS_ADDR_LOOPBACK(&v6.sin6_addr);
        }
        int listening = 0;
        socklen_t size = sizeof listening;
        if (!ours ||
            getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 ||
            listening)
            continue;
        shutdown(static_cast<int>(fd), SHUT_RDWR);
    }
    closedir(fds);
}

} // namespace

void HttpServer::Response::send(std::string body) {
    if (sent)
        return;
    text = std::move(body);
    sent = true;
}

struct HttpServer::Listener {
    httplib::Server server;
    std::thread thread;
    int port = 0;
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

bool HttpServer::listen(int port) {
    std::lock_guard lock(listenerMutex);
    if (!listeners.empty())
        return false;

    std::vector<std::unique_ptr<Listener>> bound;
    for (const char* host : {"127.0.0.1", "::1"}) {
        auto listener = std::make_unique<Listener>();
        httplib::Server& server = listener->server;
        server.new_task_queue = [] { return new httplib::ThreadPool(workerThreads); };
        server.set_socket_options(exclusiveSocketOptions);
        // Headers and body go out in separate writes; without this, Nagle's
        // algorithm holds the body back until the client's delayed ACK.
        server.set_tcp_nodelay(true);
        server.set_keep_alive_timeout(keepAliveSeconds);
        server.set_keep_alive_max_count(keepAliveRequests);
        server.set_read_timeout(readTimeoutSeconds, 0);
        server.set_write_timeout(writeTimeoutSeconds, 0);
        server.set_payload_max_length(payloadLimit);

        // Only GET and OPTIONS reach a handler; the library would otherwise
        // answer HEAD through the GET handler.
        server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
            if (req.method == "GET" || req.method == "OPTIONS")
                return httplib::Server::HandlerResponse::Unhandled;
            res.status = 405;
            res.set_header("Allow", "GET, OPTIONS");
            return httplib::Server::HandlerResponse::Handled;
        });
        auto adapt = [this](Method method) {
            return [this, method](const httplib::Request& req, httplib::Response& res) {
                Request request(Connection{req.remote_addr});
                Response response;
                route(method, request, response);
                for (const auto& [name, value] : response.headerFields())
                    res.set_header(name, value);
                res.body = response.body();
            };
        };
        // Every path, also one whose decoded form holds a line end, which
        // the regex "." would not match.
        server.Get(R"([\s\S]*)", adapt(Method::Get));
        server.Options(R"([\s\S]*)", adapt(Method::Options));

        // A machine without an IPv6 loopback still serves on 127.0.0.1.
        if (std::string(host) == "::1" && !hasIpv6Loopback())
            continue;
        if (!server.bind_to_port(host, port)) {
            // The library closes a bound socket only from its accept loop, so
            // the addresses bound so far are started and stopped to free them.
            for (auto& other : bound)
                run(*other);
            for (auto& other : bound)
                shut(*other);
            return false;
        }
        listener->port = port;
        bound.push_back(std::move(listener));
    }

    for (auto& listener : bound)
        run(*listener);
    listeners = std::move(bound);
    return true;
}

void HttpServer::run(Listener& listener) {
    httplib::Server* server = &listener.server;
    listener.thread = std::thread([server] { server->listen_after_bind(); });
    // stop() is ignored until the accept loop runs; wait for it so that a stop
    // right after listen() cannot be lost.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

void HttpServer::shut(Listener& listener) {
    listener.server.stop();
    if (listener.thread.joinable())
        listener.thread.join();
}

bool HttpServer::isListening() const {
    std::lock_guard lock(listenerMutex);
    return !listeners.empty();
}

void HttpServer::stopListening() {
    std::lock_guard lock(listenerMutex);
    for (auto& listener : listeners)
        listener->server.stop();
}

void HttpServer::closeAllConnections(const std::function<void()>& completion) {
    std::vector<std::unique_ptr<Listener>> closing;
    {
        std::lock_guard lock(listenerMutex);
        for (auto& listener : listeners)
            listener->server.stop();
        closing = std::move(listeners);
        listeners.clear();
    }
    // The accept loop returns once its worker pool has finished every
    // connection: handlers that still run end first, their answers unsent.
    if (!closing.empty())
        shutDownAcceptedConnections(closing.front()->port);
    for (auto& listener : closing)
        shut(*listener);
    if (completion)
        completion();
}
