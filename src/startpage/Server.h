#pragma once

#include "platform/net/HttpServer.h"
#include "platform/net/MainQueueCall.h"
#include "startpage/StartPageCache.h"

#include <memory>
#include <string>

// The local start page server: answers loopback clients only, with the start
// page for a GET of any path and the cross-origin headers for an OPTIONS.
class Server : public std::enable_shared_from_this<Server> {
public:
    // The one server, made on first use; making it does not start listening.
    static Server& shared();

    // Registers the two handlers for every path and listens on port(); a busy
    // port leaves the server silent. Main thread.
    void start();
    // Stops listening, then closes every open connection. Main thread.
    void stop();

    // Reads no state of the server.
    static void handleOptions(const HttpServer::Request& request, HttpServer::Response& response);
    void handleGet(const HttpServer::Request& request, HttpServer::Response& response);

    // The port from "webServerPortNumber" when it lies in 1024...65535, else 6210.
    static int port();
    // "http://localhost:" and port().
    static std::string startPageAddress();

    HttpServer& HTTPServer() { return *httpServer; }

private:
    Server();

    std::unique_ptr<HttpServer> httpServer;
    // The last page, answered from the worker threads while it is current.
    StartPageCache pageCache;
    // Builds the page on the main queue for the server's worker threads.
    MainQueueCall pageBuild;
};
