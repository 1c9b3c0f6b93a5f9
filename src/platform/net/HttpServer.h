#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class ConnectionGuard;

// A small HTTP server for clients on this machine. It listens on the loopback
// addresses 127.0.0.1 and ::1 only, with an exclusive bind, and runs handlers
// on its own few event-driven worker threads, so slow clients hold no thread;
// each connection's memory, idle time and head time and the number of
// connections are bounded, and pipelined requests are answered in turn. Each
// method has at most one handler, which answers every path (HEAD runs the GET
// handler and sends no body); other methods are answered 405.
// Request bodies are never read, and a Range header changes nothing.
class HttpServer {
public:
    enum class Method { Get, Options };

    // The client side of a request's connection.
    struct Connection {
        // The client's plain numeric address ("127.0.0.1", "::1").
        std::string remoteAddress;
    };

    class Request {
    public:
        Request() = default;
        explicit Request(std::optional<Connection> connection,
                         std::optional<std::string> host = std::nullopt)
            : requestConnection(std::move(connection)), hostField(std::move(host)) {}
        // Absent when the request did not come over a connection of ours.
        const std::optional<Connection>& connection() const { return requestConnection; }
        // The host the request names: the authority of an absolute target
        // ("http://host:port/"), else the Host header as sent; absent when
        // neither names one. Empty when the request names no host that can
        // be trusted: an HTTP/1.1 request without a Host header, two Host
        // headers, one with white space or a control character inside, a
        // header name that is no token ("Host :"), a head with bytes that
        // its parsed lines do not account for (a NUL inside a value, a line
        // folded onto the previous one), a target in another form, an
        // absolute target with a user part or another scheme than http(s),
        // or a Host header that differs from the target's authority.
        const std::optional<std::string>& host() const { return hostField; }

    private:
        std::optional<Connection> requestConnection;
        std::optional<std::string> hostField;
    };

    // Header names compare as given; HTTP treats them case-insensitively anyway.
    using HeaderFields = std::map<std::string, std::string>;

    class Response {
    public:
        // Replaces the header fields of the answer.
        void setAllHeaderFields(HeaderFields fields) { headers = std::move(fields); }
        // Sets the body and ends the answer; later calls change nothing.
        void send(std::string text);

        const HeaderFields& headerFields() const { return headers; }
        const std::string& body() const { return text; }
        bool isSent() const { return sent; }

    private:
        HeaderFields headers;
        std::string text;
        bool sent = false;
    };

    using Handler = std::function<void(const Request&, Response&)>;

    // Not listening yet.
    HttpServer();
    // Stops listening and closes every connection.
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Sets the handler of method for every path, replacing an earlier one.
    void addHandler(Method method, Handler handler);

    // Listens on port at 127.0.0.1 and ::1 (::1 is skipped where the machine has
    // no IPv6 loopback). False when the port is taken, or when already listening.
    bool listen(int port);
    bool isListening() const;
    // Accepts no new connections; open connections stay until closed.
    void stopListening();
    // Closes every open connection, also one whose request is still coming
    // in, waits for handlers that still run, then calls completion.
    void closeAllConnections(const std::function<void()>& completion);

    // Connections open now on both addresses together, and how many may be
    // open at once (0 while not listening). The cap is a quarter of the
    // descriptor limit when listening starts, 16 to 512; a client beyond it
    // is refused at once. A request head must be complete within 5 seconds
    // of the connection's opening or of the previous answer.
    std::size_t openConnections() const;
    std::size_t connectionLimit() const;

private:
    struct Listener;
    // The library's entry point for each request.
    struct Dispatcher;
    void route(Method method, const Request& request, Response& response);

    std::mutex handlerMutex;
    std::map<Method, Handler> handlers;
    mutable std::mutex listenerMutex;
    std::vector<std::unique_ptr<Listener>> listeners;
    std::unique_ptr<ConnectionGuard> connectionGuard;
    // The guard of the daemons that run, for their threads: set before they
    // start and cleared only after they stopped.
    ConnectionGuard* guard = nullptr;
};
