#include "platform/net/HttpServer.h"

#include "platform/net/ConnectionGuard.h"
#include "platform/runtime/DescriptorLimit.h"

#include "support/LoopbackClient.h"
#include "support/TestSupport.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

using LoopbackClient::request;

namespace {

// A server whose GET handler echoes the client's address and whose OPTIONS
// handler sets one header; counts the handler runs.
struct EchoServer {
    HttpServer server;
    std::atomic<int> runs{0};

    EchoServer() {
        server.addHandler(HttpServer::Method::Get, [this](const HttpServer::Request& request,
                                                          HttpServer::Response& response) {
            ++runs;
            response.setAllHeaderFields({{"content-type", "text/plain"}});
            response.send("from " + request.connection()->remoteAddress);
        });
        server.addHandler(HttpServer::Method::Options,
                          [this](const HttpServer::Request&, HttpServer::Response& response) {
                              ++runs;
                              response.setAllHeaderFields({{"X-Test", "options"}});
                              response.send("");
                          });
    }
};

} // namespace

TEST(HttpServer, ServesBothLoopbackAddressesWithTheClientsPlainAddress) {
    EchoServer echo;
    int port = LoopbackClient::listenOnFreePort([&](int p) { return echo.server.listen(p); });
    ASSERT_NE(port, 0);

    for (const char* host : {"127.0.0.1", "::1"}) {
        auto answer = request(host, port, "GET", "/deep/path?q=1#frag");
        EXPECT_EQ(answer.status, 200) << host;
        EXPECT_EQ(answer.body, std::string("from ") + host);
        EXPECT_EQ(answer.headers["content-type"], "text/plain");
    }
    auto options = request("127.0.0.1", port, "OPTIONS", "*");
    EXPECT_EQ(options.headers["x-test"], "options");
    EXPECT_EQ(options.body, "");

    // HEAD runs the GET handler and sends its headers without the body.
    auto head = request("::1", port, "HEAD", "/x");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.headers["content-type"], "text/plain");
    EXPECT_EQ(head.headers["content-length"], "8");
    EXPECT_EQ(head.body, "");
}

TEST(HttpServer, MethodsWithoutAHandlerRunNone) {
    EchoServer echo;
    int port = LoopbackClient::listenOnFreePort([&](int p) { return echo.server.listen(p); });
    ASSERT_NE(port, 0);

    for (const char* method : {"POST", "PUT", "DELETE", "PATCH"}) {
        auto answer = request("127.0.0.1", port, method);
        EXPECT_EQ(answer.status, 405) << method;
        EXPECT_EQ(answer.body.find("from"), std::string::npos) << method;
    }
    EXPECT_EQ(echo.runs, 0);
}

TEST(HttpServer, ListensOnLoopbackOnly) {
    EchoServer echo;
    int port = LoopbackClient::listenOnFreePort([&](int p) { return echo.server.listen(p); });
    ASSERT_NE(port, 0);
    // Every address of the machine that is not loopback is refused.
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in outside{};
    outside.sin_family = AF_INET;
    outside.sin_port = htons(9);
    inet_pton(AF_INET, "192.0.2.1", &outside.sin_addr);
    if (connect(sock, reinterpret_cast<sockaddr*>(&outside), sizeof outside) == 0) {
        sockaddr_in own{};
        socklen_t length = sizeof own;
        getsockname(sock, reinterpret_cast<sockaddr*>(&own), &length);
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &own.sin_addr, text, sizeof text);
        if (std::string(text) != "0.0.0.0") {
            EXPECT_EQ(LoopbackClient::connectTo(text, port), -1) << text;
        }
    }
    close(sock);
}

TEST(HttpServer, APortInUseCannotBeSharedAndIsFreedByClosing) {
    EchoServer first;
    int port = LoopbackClient::listenOnFreePort([&](int p) { return first.server.listen(p); });
    ASSERT_NE(port, 0);
    EXPECT_FALSE(first.server.listen(port)) << "already listening";

    EchoServer second;
    EXPECT_FALSE(second.server.listen(port));
    EXPECT_EQ(request("127.0.0.1", port, "GET").body, "from 127.0.0.1");

    first.server.stopListening();
    first.server.closeAllConnections([] {});
    EXPECT_EQ(LoopbackClient::connectTo("127.0.0.1", port), -1);
    EXPECT_TRUE(second.server.listen(port));
    EXPECT_EQ(request("::1", port, "GET").body, "from ::1");
}

TEST(HttpServer, ClosingEndsOpenKeepAliveConnectionsAndListensAgain) {
    EchoServer echo;
    int port = LoopbackClient::listenOnFreePort([&](int p) { return echo.server.listen(p); });
    ASSERT_NE(port, 0);

    // A browser-like client keeps its connection open after an answer.
    int sock = LoopbackClient::connectTo("127.0.0.1", port);
    ASSERT_GE(sock, 0);
    ASSERT_TRUE(LoopbackClient::sendAll(sock, "GET / HTTP/1.1\r\nHost: x\r\n\r\n"));
    std::string first;
    char buffer[4096];
    while (first.find("from 127.0.0.1") == std::string::npos) {
        ssize_t n = recv(sock, buffer, sizeof buffer, 0);
        ASSERT_GT(n, 0);
        first.append(buffer, static_cast<std::size_t>(n));
    }

    bool completed = false;
    echo.server.stopListening();
    EXPECT_EQ(LoopbackClient::connectTo("127.0.0.1", port), -1);
    echo.server.closeAllConnections([&] { completed = true; });
    EXPECT_TRUE(completed);
    // The server side has closed: the client reads the end of the stream.
    EXPECT_EQ(LoopbackClient::readToEnd(sock), "");
    close(sock);

    ASSERT_TRUE(echo.server.listen(port));
    EXPECT_EQ(request("127.0.0.1", port, "GET").body, "from 127.0.0.1");
}

// A client that sends its request a byte at a time never lets a worker go by
// itself; closing must end its connection instead of waiting for it.
TEST(HttpServer, ClosingEndsAConnectionStillSendingItsRequest) {
    EchoServer echo;
    int port = LoopbackClient::listenOnFreePort([&](int p) { return echo.server.listen(p); });
    ASSERT_NE(port, 0);

    int sock = LoopbackClient::connectTo("127.0.0.1", port);
    ASSERT_GE(sock, 0);
    ASSERT_TRUE(LoopbackClient::sendAll(sock, "GET / HTTP/1.1\r\nX-Slow: "));
    std::atomic<bool> gaveUp{false};
    std::atomic<int> dripped{0};
    auto drip = std::async(std::launch::async, [&] {
        // Until the server closes; gives up after a minute so a fault cannot hang.
        for (int i = 0; i < 600; ++i) {
            if (!LoopbackClient::sendAll(sock, "a"))
                return;
            ++dripped;
            // The pace of a slow client, not a wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        gaveUp = true;
    });
    // The request has reached a worker once the server holds the connection
    // and a few bytes went through.
    ASSERT_TRUE(
        TestSupport::waitUntil([&] { return echo.server.openConnections() >= 1 && dripped >= 3; }));

    echo.server.stopListening();
    echo.server.closeAllConnections([] {});
    EXPECT_FALSE(gaveUp) << "the close waited for the client instead of closing it";
    EXPECT_EQ(LoopbackClient::readToEnd(sock), "");
    drip.get();
    close(sock);
    EXPECT_EQ(echo.runs, 0);
}

TEST(HttpServer, ALaterHandlerReplacesTheEarlierOne) {
    EchoServer echo;
    echo.server.addHandler(HttpServer::Method::Get,
                           [](const HttpServer::Request&, HttpServer::Response& response) {
                               response.send("second");
                               response.send("ignored");
                           });
    int port = LoopbackClient::listenOnFreePort([&](int p) { return echo.server.listen(p); });
    ASSERT_NE(port, 0);
    EXPECT_EQ(request("127.0.0.1", port, "GET").body, "second");
}

namespace {

std::size_t occurrences(const std::string& text, const std::string& needle) {
    std::size_t count = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos;
         at = text.find(needle, at + 1))
        ++count;
    return count;
}

} // namespace

TEST(HttpServer, PipelinedRequestsAreEachAnsweredAndABodyIsNeverARequest) {
    EchoServer echo;
    int port = LoopbackClient::listenOnFreePort([&](int p) { return echo.server.listen(p); });
    ASSERT_NE(port, 0);

    // Three requests in one write: three answers, in order, on one connection.
    std::string raw = LoopbackClient::exchange(
        "127.0.0.1", port,
        "GET /a HTTP/1.1\r\nHost: x\r\n\r\nOPTIONS /b HTTP/1.1\r\nHost: x\r\n\r\n"
        "GET /c HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(occurrences(raw, "HTTP/1.1 200"), 3u) << raw;
    EXPECT_EQ(occurrences(raw, "from 127.0.0.1"), 2u) << raw;
    EXPECT_LT(raw.find("X-Test: options"), raw.rfind("from 127.0.0.1")) << raw;
    EXPECT_EQ(echo.runs, 3);

    // A GET that carries a body holding a second request: the body is not
    // read as a request.
    echo.runs = 0;
    std::string smuggled = "GET /smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
    raw = LoopbackClient::exchange("127.0.0.1", port,
                                   "GET / HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                                       std::to_string(smuggled.size()) + "\r\n\r\n" + smuggled);
    EXPECT_EQ(occurrences(raw, "HTTP/1.1 "), 1u) << raw;
    EXPECT_EQ(echo.runs, 1);
}

TEST(HttpServer, ARangeHeaderIsIgnored) {
    EchoServer echo;
    int port = LoopbackClient::listenOnFreePort([&](int p) { return echo.server.listen(p); });
    ASSERT_NE(port, 0);
    std::string ranges = "bytes=0-0";
    for (int i = 1; i < 2725; ++i)
        ranges += "," + std::to_string(i % 9) + "-" + std::to_string(i % 9 + 1);
    for (const std::string& range : {std::string("bytes=2-4"), ranges}) {
        auto answer = LoopbackClient::parse(LoopbackClient::exchange(
            "127.0.0.1", port,
            "GET / HTTP/1.1\r\nHost: x\r\nRange: " + range + "\r\nConnection: close\r\n\r\n"));
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, "from 127.0.0.1");
        EXPECT_EQ(answer.headers.count("content-range"), 0u);
    }
}

// Headers without end: the connection is refused once its bounded memory is
// full, long before the client is done, and no handler runs.
TEST(HttpServer, AHeaderFloodIsCutOffAndTheServerServesOn) {
    EchoServer echo;
    int port = LoopbackClient::listenOnFreePort([&](int p) { return echo.server.listen(p); });
    ASSERT_NE(port, 0);

    int sock = LoopbackClient::connectTo("127.0.0.1", port);
    ASSERT_GE(sock, 0);
    LoopbackClient::sendAll(sock, "GET / HTTP/1.1\r\nHost: x\r\n");
    std::string chunk;
    for (int i = 0; i < 1000; ++i)
        chunk += "X-Flood-" + std::to_string(i) + ": value\r\n";
    std::size_t sent = 0;
    // Up to 64 MB; the server stops the flood after a few kilobytes.
    while (sent < (64u << 20) && LoopbackClient::sendAll(sock, chunk))
        sent += chunk.size();
    EXPECT_LT(sent, 8u << 20);
    std::string raw = LoopbackClient::readToEnd(sock);
    close(sock);
    EXPECT_EQ(raw.find("200 OK"), std::string::npos) << raw.substr(0, 200);
    EXPECT_EQ(echo.runs, 0);
    EXPECT_EQ(LoopbackClient::request("127.0.0.1", port, "GET").body, "from 127.0.0.1");
}

// Clients that send their requests a byte at a time hold no worker: a new
// client gets its answer while they go on.
TEST(HttpServer, SlowClientsDoNotKeepOthersWaiting) {
    EchoServer echo;
    int port = LoopbackClient::listenOnFreePort([&](int p) { return echo.server.listen(p); });
    ASSERT_NE(port, 0);

    std::vector<int> slow;
    for (int i = 0; i < 200; ++i) {
        int sock = LoopbackClient::connectTo(i % 2 ? "::1" : "127.0.0.1", port);
        ASSERT_GE(sock, 0);
        LoopbackClient::sendAll(sock, "GET / HTTP/1.1\r\nX-Slow: ");
        slow.push_back(sock);
    }
    std::atomic<bool> stop{false};
    std::thread drip([&] {
        while (!stop) {
            for (int sock : slow)
                LoopbackClient::sendAll(sock, "a");
            // The pace of slow clients, not a wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    for (const char* host : {"127.0.0.1", "::1"})
        EXPECT_EQ(LoopbackClient::request(host, port, "GET").body, std::string("from ") + host);
    stop = true;
    drip.join();
    for (int sock : slow)
        close(sock);
    EXPECT_EQ(echo.runs, 2);
}

// One cap holds for both addresses together: clients beyond it are closed at
// once, however they spread over 127.0.0.1 and ::1.
TEST(HttpServer, OneConnectionCapHoldsAcrossBothAddresses) {
    EchoServer echo;
    int port = LoopbackClient::listenOnFreePort([&](int p) { return echo.server.listen(p); });
    ASSERT_NE(port, 0);
    // A quarter of the descriptor limit, within 16 and 512.
    EXPECT_EQ(ConnectionGuard::limitFor(1024), 256u);
    EXPECT_EQ(ConnectionGuard::limitFor(20000), 512u);
    EXPECT_EQ(ConnectionGuard::limitFor(40), 16u);
    const std::size_t cap = echo.server.connectionLimit();
    ASSERT_EQ(cap, ConnectionGuard::limitFor(DescriptorLimit::current()));
    ASSERT_LE(cap, 512u);

    // More than the cap, half on each address; each has sent nothing yet.
    std::vector<int> clients;
    for (std::size_t i = 0; i < cap + 100; ++i) {
        int sock = LoopbackClient::connectTo(i % 2 ? "::1" : "127.0.0.1", port);
        ASSERT_GE(sock, 0) << i;
        clients.push_back(sock);
    }
    // The server keeps the cap and closes every other: wait until it has
    // dealt with them all, so no client still waits in the listen queue.
    const auto closedByServer = [&] {
        std::size_t closed = 0;
        for (int sock : clients) {
            pollfd p{sock, POLLIN, 0};
            if (poll(&p, 1, 0) > 0)
                ++closed;
        }
        return closed;
    };
    ASSERT_TRUE(TestSupport::runUntil([&] { return closedByServer() >= clients.size() - cap; },
                                      std::chrono::seconds(60)));
    EXPECT_EQ(echo.server.openConnections(), cap);
    EXPECT_EQ(closedByServer(), clients.size() - cap);
    // Then each asks for an answer; exactly those the server kept get one.
    std::size_t answered = 0;
    for (int sock : clients)
        LoopbackClient::sendAll(sock, "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    for (int sock : clients) {
        if (LoopbackClient::readToEnd(sock).find("from ") != std::string::npos)
            ++answered;
        close(sock);
    }
    EXPECT_EQ(answered, cap);
    EXPECT_TRUE(TestSupport::runUntil([&] { return echo.server.openConnections() == 0; }));
    EXPECT_EQ(request("::1", port, "GET").body, "from ::1");
}

// Two threads may both pass admits() for the last place; the one whose
// connection opens second is shut down and not counted.
TEST(HttpServer, AConnectionOpenedBeyondTheCapIsShutDownAtOnce) {
    ConnectionGuard guard(1, std::chrono::seconds(60));
    int first[2], second[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, first), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, second), 0);
    ASSERT_TRUE(guard.admits());
    guard.opened(&first, first[0]);
    guard.opened(&second, second[0]);
    EXPECT_EQ(guard.openCount(), 1u);
    char byte;
    EXPECT_EQ(recv(second[1], &byte, 1, MSG_DONTWAIT), 0) << "the peer sees the end";
    EXPECT_EQ(recv(first[1], &byte, 1, MSG_DONTWAIT), -1) << "the first stays open";
    guard.closed(&second);
    EXPECT_EQ(guard.openCount(), 1u);
    guard.closed(&first);
    EXPECT_EQ(guard.openCount(), 0u);
    for (int fd : {first[0], first[1], second[0], second[1]})
        close(fd);
}

// A request head must be complete within seconds of the connection opening,
// however steadily its bytes trickle in; a client that finishes in time is
// answered.
TEST(HttpServer, AHeadThatTricklesInIsCutOff) {
    EchoServer echo;
    int port = LoopbackClient::listenOnFreePort([&](int p) { return echo.server.listen(p); });
    ASSERT_NE(port, 0);

    int sock = LoopbackClient::connectTo("::1", port);
    ASSERT_GE(sock, 0);
    ASSERT_TRUE(LoopbackClient::sendAll(sock, "GET / HTTP/1.1\r\nHost: x\r\n"));
    std::atomic<bool> gaveUp{false};
    auto drip = std::async(std::launch::async, [&] {
        // A header line every half second, well within the idle timeout;
        // gives up after a minute so a fault cannot hang.
        for (int i = 0; i < 120; ++i) {
            if (!LoopbackClient::sendAll(sock, "X-Slow-" + std::to_string(i) + ": a\r\n"))
                return;
            pollfd p{sock, POLLIN, 0};
            if (poll(&p, 1, 500) > 0)
                return; // closed by the server
        }
        gaveUp = true;
    });
    drip.get();
    EXPECT_FALSE(gaveUp) << "the trickling head kept its connection";
    EXPECT_EQ(LoopbackClient::readToEnd(sock).find("from"), std::string::npos);
    close(sock);
    EXPECT_EQ(echo.runs, 0);

    // A keep-alive client's next request is due within the same time of
    // the previous answer; one that sends it promptly is answered.
    EXPECT_EQ(LoopbackClient::parse(LoopbackClient::exchange(
                                        "127.0.0.1", port,
                                        "GET / HTTP/1.1\r\nHost: x\r\n\r\n"
                                        "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"))
                  .status,
              200);
    EXPECT_EQ(echo.runs, 2);
}
