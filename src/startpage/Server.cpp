#include "startpage/Server.h"

#include "platform/files/UserDefaults.h"
#include "platform/text/Text.h"
#include "startpage/StartPageBuilder.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace {

constexpr int defaultPort = 6210;
constexpr std::array<const char*, 2> allowedClients = {"::1", "127.0.0.1"};
// No script runs in the page and no other site can frame it, give it another
// base, or have it post a form.
constexpr const char* contentSecurityPolicy =
    "script-src 'none'; object-src 'none'; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'";

bool isAllowedClient(const std::string& address) {
    std::string trimmed = Text::trimmed(address);
    for (const char* allowed : allowedClients)
        if (trimmed == allowed)
            return true;
    return false;
}

// Whether the host a request names is this machine's loopback: "localhost"
// (any case), "127.0.0.1" or "[::1]", with a port (up to 65535) or none. A web page whose own
// name was made to resolve to 127.0.0.1 sends its name here, so checking the
// client's address alone would hand it the user's bookmarks.
bool isLoopbackHost(std::string_view host) {
    std::size_t colon = host.rfind(':');
    if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos) {
        std::string_view port = host.substr(colon + 1);
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string_view::npos ||
            std::stoi(std::string(port)) > 65535)
            return false;
        host = host.substr(0, colon);
    }
    if (host == "127.0.0.1" || host == "[::1]")
        return true;
    constexpr std::string_view localhost = "localhost";
    return host.size() == localhost.size() &&
           std::equal(host.begin(), host.end(), localhost.begin(),
                      [](char a, char b) { return (a | 0x20) == b; });
}

// Whether the request comes from an allowed client and names the loopback as
// its host (a request without a Host header comes from no browser and names
// no other site). Any other request gets its answer here: the client's own
// address, or nothing without a connection.
bool admitClient(const HttpServer::Request& request, HttpServer::Response& response) {
    if (!request.connection()) {
        response.send("");
        return false;
    }
    const std::string& address = request.connection()->remoteAddress;
    if (!isAllowedClient(address) || (request.host() && !isLoopbackHost(*request.host()))) {
        response.send(address);
        return false;
    }
    return true;
}

} // namespace

Server& Server::shared() {
    // Held by a shared pointer so that the GET handler can hold it weakly, and
    // never destroyed: it lives until the process ends, and no teardown at
    // exit waits for its worker threads.
    static auto* instance = new std::shared_ptr<Server>(new Server);
    return **instance;
}

Server::Server()
    : httpServer(std::make_unique<HttpServer>()),
      pageBuild([this] { return pageCache.make(&StartPageBuilder::startPageHTML); }) {}

int Server::port() {
    std::int64_t stored = UserDefaults::standard().integerForKey("webServerPortNumber");
    if (stored >= 1024 && stored <= 65535)
        return static_cast<int>(stored);
    return defaultPort;
}

std::string Server::startPageAddress() {
    return "http://localhost:" + std::to_string(port());
}

void Server::start() {
    pageBuild.open();
    httpServer->addHandler(HttpServer::Method::Options, &Server::handleOptions);
    std::weak_ptr<Server> weakSelf = weak_from_this();
    httpServer->addHandler(HttpServer::Method::Get, [weakSelf](const HttpServer::Request& request,
                                                               HttpServer::Response& response) {
        std::shared_ptr<Server> self = weakSelf.lock();
        if (!self) {
            response.send("");
            return;
        }
        self->handleGet(request, response);
    });
    // Failure (a busy port) is deliberately quiet: the server just stays silent.
    httpServer->listen(port());
}

void Server::stop() {
    // Handlers waiting for the main queue give up first: this thread is the
    // main thread and is about to wait for those handlers.
    pageBuild.close();
    httpServer->stopListening();
    httpServer->closeAllConnections([] {});
    pageCache.clear();
}

void Server::handleOptions(const HttpServer::Request& request, HttpServer::Response& response) {
    if (!admitClient(request, response))
        return;
    response.setAllHeaderFields(
        {{"Access-Control-Allow-Origin", "*"}, {"Access-Control-Allow-Methods", "GET, OPTIONS"}});
    response.send("");
}

void Server::handleGet(const HttpServer::Request& request, HttpServer::Response& response) {
    if (!admitClient(request, response))
        return;
    // Bookmark data can hold "javascript:" links; the page runs no script, so
    // forbidding all script keeps such a link from running in this origin.
    // Links followed from the page tell no site where they came from.
    response.setAllHeaderFields({{"content-type", "text/html; charset=UTF-8"},
                                 {"Content-Security-Policy", contentSecurityPolicy},
                                 {"Referrer-Policy", "no-referrer"}});
    // Most requests find the last page current and never wait for the main
    // queue. Empty when the server stops while the page waits for it.
    std::optional<std::string> page = pageCache.current();
    if (!page)
        page = pageBuild.call();
    response.send(page.value_or(""));
}
