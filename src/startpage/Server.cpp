#include "startpage/Server.h"

#include "platform/files/UserDefaults.h"
#include "platform/text/Text.h"
#include "startpage/StartPageBuilder.h"

#include <array>

namespace {

constexpr int defaultPort = 6210;
constexpr std::array<const char*, 2> allowedClients = {"::1", "127.0.0.1"};

bool isAllowedClient(const std::string& address) {
    std::string trimmed = Text::trimmed(address);
    for (const char* allowed : allowedClients)
        if (trimmed == allowed)
            return true;
    return false;
}

// Whether the request comes from an allowed client. Any other request gets its
// answer here: the client's own address, or nothing without a connection.
bool admitClient(const HttpServer::Request& request, HttpServer::Response& response) {
    if (!request.connection()) {
        response.send("");
        return false;
    }
    const std::string& address = request.connection()->remoteAddress;
    if (!isAllowedClient(address)) {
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
      pageBuild([] { return StartPageBuilder::startPageHTML(); }) {}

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
    response.setAllHeaderFields({{"content-type", "text/html; charset=UTF-8"}});
    // Empty when the server stops while the page waits for the main queue.
    response.send(pageBuild.call().value_or(""));
}
