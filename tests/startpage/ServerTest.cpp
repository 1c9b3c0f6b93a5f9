/*
 * Exercises the start-page Server both over real loopback sockets and by calling its GET and
 * OPTIONS handlers directly. The fixture stores a free port as webServerPortNumber and seeds one
 * recent open before each test, and it stops the shared server afterwards. Answers that carry the
 * page are fetched with requestPumping or pumping, which keep the main thread running while the
 * client waits. Refusals are fetched with plain exchange, because they come back without the main
 * thread. The tests cover the port rule, client-address and Host checks, malformed request heads,
 * HEAD and OPTIONS, security headers, a busy port, bursts during a refresh, stopping with handlers
 * waiting, and reuse of the page that was built last.
 */
#include "startpage/Server.h"

#include "collection/index/Bookmarks.h"
#include "collection/model/CloudDevice.h"
#include "collection/model/Constants.h"
#include "platform/files/UserDefaults.h"
#include "platform/runtime/Dispatch.h"
#include "startpage/StartPageBuilder.h"
#include "support/BookmarksSupport.h"
#include "support/LoopbackClient.h"
#include "support/TestSupport.h"

#include <future>
#include <thread>
#include <vector>

using LoopbackClient::requestPumping;

namespace {

class ServerTest : public SandboxTest {
protected:
    // The base SetUp runs first, so the port and the recent open are written into the sandbox
    // defaults.
    void SetUp() override {
        SandboxTest::SetUp();
        port = LoopbackClient::freePort();
        UserDefaults::standard().setInteger("webServerPortNumber", port);
        UserDefaults::standard().setValue(
            "recentOpens", Value::Array{Value::Dictionary{{"url", "https://recent.example/"},
                                                          {"title", "Recent page"}}});
    }
    // Stopping in TearDown frees the port even when an assertion ended the test early.
    void TearDown() override {
        Server::shared().stop();
        SandboxTest::TearDown();
    }

    // Builds a request whose connection reports the given text as the client address, so a handler
    // can be tested without a socket.
    static HttpServer::Request from(const std::string& address) {
        return HttpServer::Request(HttpServer::Connection{address});
    }

    int port = 0;
};

} // namespace

TEST_F(ServerTest, PortRuleAndStartPageAddress) {
    struct Case {
        std::optional<std::int64_t> stored;
        int port;
    };
    // Only stored values from 1024 to 65535 are used. Absence, 0, values below 1024, values above
    // 65535 and negatives all give 6210. So does 4294968320, which is 2^32 + 1024 and would land
    // on 1024 if cut to 32 bits.
    const Case cases[] = {{std::nullopt, 6210}, {0, 6210},    {80, 6210},     {1023, 6210},
                          {1024, 1024},         {8080, 8080}, {65535, 65535}, {65536, 6210},
                          {70000, 6210},        {-1, 6210},   {-8080, 6210},  {4294968320, 6210}};
    for (const auto& c : cases) {
        if (c.stored)
            UserDefaults::standard().setInteger("webServerPortNumber", *c.stored);
        else
            UserDefaults::standard().removeObject("webServerPortNumber");
        // On failure the stored value is printed, with -999 marking the case where nothing is
        // stored.
        EXPECT_EQ(Server::port(), c.port) << (c.stored ? *c.stored : -999);
        // The address always names localhost with the port the rule above picked.
        EXPECT_EQ(Server::startPageAddress(), "http://localhost:" + std::to_string(c.port));
    }
}

TEST_F(ServerTest, AnyPathAnswersThePageOnBothLoopbackAddresses) {
    Server::shared().start();
    // The expected page is built here and compared byte for byte with every answer below.
    std::string page = StartPageBuilder::startPageHTML();
    ASSERT_NE(page.find("Recent page"), std::string::npos);

    for (const char* host : {"127.0.0.1", "::1"}) {
        // The targets include a query, an encoded line feed and carriage return, and the asterisk
        // form. Each gets the same page, so the target never changes what is served.
        for (const char* target : {"/", "/deep/path/index.html?q=a&b=%20c", "/favicon.ico",
                                   "/line%0Afeed%0Dreturn", "*"}) {
            auto answer = requestPumping(host, port, "GET", target);
            EXPECT_EQ(answer.status, 200) << host << target;
            EXPECT_EQ(answer.headers["content-type"], "text/html; charset=UTF-8");
            EXPECT_EQ(answer.body, page) << host << target;
        }
    }
}

TEST_F(ServerTest, OptionsAnswersTheCrossOriginHeadersAndOtherMethodsNoHandler) {
    Server::shared().start();
    // OPTIONS gets the two cross-origin headers, an empty body and no content type.
    auto options = requestPumping("::1", port, "OPTIONS", "/anything");
    EXPECT_EQ(options.headers["access-control-allow-origin"], "*");
    EXPECT_EQ(options.headers["access-control-allow-methods"], "GET, OPTIONS");
    EXPECT_EQ(options.body, "");
    EXPECT_EQ(options.headers.count("content-type"), 0u);

    // Methods with no handler get 405 with an empty body and no cross-origin header.
    for (const char* method : {"POST", "PUT", "DELETE"}) {
        auto answer = requestPumping("127.0.0.1", port, method);
        EXPECT_EQ(answer.status, 405) << method;
        EXPECT_EQ(answer.body, "") << method;
        EXPECT_EQ(answer.headers.count("access-control-allow-origin"), 0u) << method;
    }
}

// A site whose name resolves to 127.0.0.1 reaches the server from a loopback
// address, but its pages send their own name as the Host.
TEST_F(ServerTest, OnlyALoopbackHostGetsThePage) {
    Server::shared().start();
    std::string page = StartPageBuilder::startPageHTML();
    const std::string p = ":" + std::to_string(port);
    struct Case {
        std::string host;
        bool allowed;
    };
    const Case cases[] = {
        {"localhost", true},
        {"localhost" + p, true},
        {"LocalHost:1", true},
        {"127.0.0.1", true},
        {"127.0.0.1" + p, true},
        {"[::1]", true},
        {"[::1]" + p, true},
        {"attacker.example" + p, false},
        {"attacker.example", false},
        {"localhost.attacker.example" + p, false},
        {"127.0.0.1.nip.io" + p, false},
        {"localhost.", false},
        {"localhost:", false},
        {"localhost:80x", false},
        {"localhost:123456", false},
        {"127.0.0.1:80" + p, false},
        {"[::1].attacker.example", false},
        {"::1", false},
        {"127.0.0.2", false},
        {"0x7f000001", false},
        {"", false},
    };
    for (const auto& c : cases) {
        for (const char* method : {"GET", "OPTIONS"}) {
            // The head is written by hand so the Host header can be anything; Connection: close
            // ends the exchange after one answer.
            std::string bytes = std::string(method) + " / HTTP/1.1\r\nHost: " + c.host +
                                "\r\nConnection: close\r\n\r\n";
            if (c.allowed) {
                // Allowed requests go through pumping because building the page needs the main
                // thread.
                auto answer = LoopbackClient::parse(LoopbackClient::pumping(
                    [&] { return LoopbackClient::exchange("127.0.0.1", port, bytes); }));
                EXPECT_EQ(answer.status, 200) << c.host << method;
                if (std::string(method) == "GET")
                    EXPECT_EQ(answer.body, page) << c.host;
                else
                    EXPECT_EQ(answer.headers["access-control-allow-origin"], "*") << c.host;
            } else {
                // Refused without the main thread: no page is built for it.
                auto answer =
                    LoopbackClient::parse(LoopbackClient::exchange("127.0.0.1", port, bytes));
                EXPECT_EQ(answer.body, "127.0.0.1") << c.host << method;
                EXPECT_EQ(answer.headers["content-type"].find("html"), std::string::npos) << c.host;
                EXPECT_EQ(answer.headers.count("access-control-allow-origin"), 0u) << c.host;
            }
        }
    }
    // The same over IPv6.
    auto refused = LoopbackClient::parse(LoopbackClient::exchange(
        "::1", port, "GET / HTTP/1.1\r\nHost: attacker.example\r\nConnection: close\r\n\r\n"));
    // Over IPv6 the echoed address is ::1.
    EXPECT_EQ(refused.body, "::1");
}

// Requests that no browser sends and a strict server refuses, each of which
// could name a foreign site while the checks above see the loopback.
TEST_F(ServerTest, MalformedOrAmbiguousHostsAreRefusedLikeAForeignHost) {
    Server::shared().start();
    std::string page = StartPageBuilder::startPageHTML();
    const std::string p = std::to_string(port);
    // Every head in the table ends with this line and the blank line that closes the request.
    const std::string end = "Connection: close\r\n\r\n";
    struct Case {
        const char* what;
        std::string head; // request line and header lines, without the last two
        bool allowed;
    };
    // Refused: a target naming any host other than in origin-form, unless it is an http URL naming
    // the loopback with exactly the host and port of the Host header. Also refused: HTTP/1.1
    // without Host, folded header lines, whitespace before any header's colon, a NUL byte, and
    // ports above 65535. Allowed: HTTP/1.0 without Host, bare LF line ends without a space after
    // the colon, port 65535, and a path that starts with two slashes.
    const Case cases[] = {
        {"absolute-form to another site",
         "GET http://evil.example/ HTTP/1.1\r\nHost: localhost\r\n", false},
        {"absolute-form, upper case",
         "GET HTTP://EVIL.EXAMPLE:" + p + "/x HTTP/1.1\r\nHost: localhost\r\n", false},
        {"absolute-form without a path", "GET http://evil.example HTTP/1.1\r\nHost: localhost\r\n",
         false},
        {"absolute-form with a user",
         "GET http://localhost@evil.example/ HTTP/1.1\r\nHost: localhost\r\n", false},
        {"absolute-form, other scheme", "GET ftp://evil.example/ HTTP/1.1\r\nHost: localhost\r\n",
         false},
        {"authority-form", "GET evil.example:80 HTTP/1.1\r\nHost: localhost\r\n", false},
        {"absolute-form naming the loopback",
         "GET http://localhost:" + p + "/any?x HTTP/1.1\r\nHost: localhost:" + p + "\r\n", true},
        {"absolute-form naming the loopback, Host without the port",
         "GET http://localhost:" + p + "/ HTTP/1.1\r\nHost: localhost\r\n", false},
        {"HTTP/1.1 without a Host", "GET / HTTP/1.1\r\n", false},
        {"HTTP/1.0 without a Host", "GET / HTTP/1.0\r\n", true},
        {"tightly written head", "GET / HTTP/1.1\nHost:localhost\n", true},
        {"absolute-form naming the loopback, foreign Host",
         "GET http://localhost:" + p + "/ HTTP/1.1\r\nHost: evil.example\r\n", false},
        {"Host continued on an indented line",
         "GET / HTTP/1.1\r\nHost: localhost\r\n evil.example\r\n", false},
        {"Host continued after a tab", "GET / HTTP/1.1\r\nHost: localhost\r\n\tevil.example\r\n",
         false},
        {"space before the colon", "GET / HTTP/1.1\r\nHost : evil.example\r\n", false},
        {"tab before the colon", "GET / HTTP/1.1\r\nHost\t: evil.example\r\n", false},
        {"space before the colon of another header",
         "GET / HTTP/1.1\r\nHost: localhost\r\nX-Other : y\r\n", false},
        {"NUL inside the Host",
         "GET / HTTP/1.1\r\nHost: localhost" + std::string(1, '\0') + ".evil.example\r\n", false},
        {"port 99999", "GET / HTTP/1.1\r\nHost: localhost:99999\r\n", false},
        {"port 65536", "GET / HTTP/1.1\r\nHost: 127.0.0.1:65536\r\n", false},
        {"IPv6 port 70000", "GET / HTTP/1.1\r\nHost: [::1]:70000\r\n", false},
        {"port 65535", "GET / HTTP/1.1\r\nHost: localhost:65535\r\n", true},
        {"origin-form with two slashes", "GET //evil.example/ HTTP/1.1\r\nHost: localhost\r\n",
         true},
    };
    for (const auto& c : cases) {
        for (const char* method : {"GET", "OPTIONS"}) {
            std::string head = c.head;
            // Replacing only the first three characters turns GET into OPTIONS and leaves the rest
            // of the head unchanged.
            if (std::string(method) != "GET")
                head.replace(0, 3, method);
            std::string bytes = head + end;
            // Labels every failure in this iteration with the case description and the method.
            SCOPED_TRACE(std::string(c.what) + " " + method);
            if (c.allowed) {
                auto answer = LoopbackClient::parse(LoopbackClient::pumping(
                    [&] { return LoopbackClient::exchange("127.0.0.1", port, bytes); }));
                EXPECT_EQ(answer.status, 200);
                if (std::string(method) == "GET")
                    EXPECT_EQ(answer.body, page);
                else
                    EXPECT_EQ(answer.headers["access-control-allow-origin"], "*");
                // Allowed cases skip the refusal checks below.
                continue;
            }
            // Refused without the main thread: the client's own address as
            // the whole body, no page, no cross-origin header.
            auto answer = LoopbackClient::parse(LoopbackClient::exchange("127.0.0.1", port, bytes));
            // On failure the first 300 bytes of the raw answer show what came back instead.
            EXPECT_EQ(answer.body, "127.0.0.1") << answer.raw.substr(0, 300);
            EXPECT_EQ(answer.headers["content-type"].find("html"), std::string::npos);
            EXPECT_EQ(answer.headers.count("access-control-allow-origin"), 0u);
        }
    }
}

// HEAD is answered like GET, without the body; refusals alike.
TEST_F(ServerTest, HeadIsAnsweredLikeGetWithoutABody) {
    Server::shared().start();
    std::string page = StartPageBuilder::startPageHTML();
    for (const char* host : {"127.0.0.1", "::1"}) {
        auto answer = requestPumping(host, port, "HEAD", "/any/path");
        EXPECT_EQ(answer.status, 200) << host;
        EXPECT_EQ(answer.headers["content-type"], "text/html; charset=UTF-8") << host;
        // Content-Length gives the full page size even though no body follows.
        EXPECT_EQ(answer.headers["content-length"], std::to_string(page.size())) << host;
        EXPECT_NE(answer.headers["content-security-policy"].find("frame-ancestors 'none'"),
                  std::string::npos);
        EXPECT_EQ(answer.body, "") << host;
    }
    auto refused = LoopbackClient::parse(LoopbackClient::exchange(
        "127.0.0.1", port, "HEAD / HTTP/1.1\r\nHost: evil.example\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(refused.status, 200);
    EXPECT_EQ(refused.headers["content-length"], "9");
    EXPECT_EQ(refused.body, "");
    EXPECT_EQ(refused.headers.count("content-type"), 0u);
}

TEST_F(ServerTest, ThePageForbidsScriptFramingAndReferrersSoAScriptLinkCannotRun) {
    Server::shared().start();
    auto answer = requestPumping("127.0.0.1", port, "GET");
    ASSERT_EQ(answer.status, 200);
    const std::string& policy = answer.headers["content-security-policy"];
    // Each directive is looked up as a substring, so its order and the separators in the policy do
    // not matter.
    for (const char* directive :
         {"script-src 'none'", "object-src 'none'", "frame-ancestors 'none'", "base-uri 'none'",
          "form-action 'none'"})
        EXPECT_NE(policy.find(directive), std::string::npos) << policy << " lacks " << directive;
    // No keyword containing unsafe may appear anywhere in the policy.
    EXPECT_EQ(policy.find("unsafe"), std::string::npos) << policy;
    EXPECT_EQ(answer.headers["referrer-policy"], "no-referrer");
    // OPTIONS answers carry exactly the two cross-origin headers.
    auto options = requestPumping("127.0.0.1", port, "OPTIONS");
    // The policy header is absent from OPTIONS answers.
    EXPECT_EQ(options.headers.count("content-security-policy"), 0u);
}

TEST_F(ServerTest, HandlersRefuseEveryClientButTheTwoLoopbackAddresses) {
    struct Case {
        std::string address;
        bool allowed;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"::1", true},
        {"::1\n", true},
        {" \t127.0.0.1\r\n", true},
        {"::ffff:127.0.0.1", false},
        {"127.0.0.2", false},
        {"192.168.1.20", false},
        {"fe80::1", false},
        {"0:0:0:0:0:0:0:1", false},
        {"localhost", false},
        {"", false},
    };
    Server& server = Server::shared();
    std::string page = StartPageBuilder::startPageHTML();
    for (const auto& c : cases) {
        HttpServer::Response get;
        // The handlers are called directly with a made-up connection, without a socket or a
        // listening server.
        server.handleGet(from(c.address), get);
        HttpServer::Response options;
        server.handleOptions(from(c.address), options);
        if (c.allowed) {
            EXPECT_EQ(get.body(), page) << c.address;
            EXPECT_EQ(get.headerFields().at("content-type"), "text/html; charset=UTF-8");
            // Header lookups use the exact stored key: lower case for content-type, mixed case for
            // the policy.
            EXPECT_EQ(get.headerFields().count("Content-Security-Policy"), 1u);
            // An allowed OPTIONS answer carries exactly two header fields.
            EXPECT_EQ(options.headerFields().size(), 2u) << c.address;
            EXPECT_EQ(options.body(), "");
        } else {
            // The client's own address, untrimmed, as the whole body, no headers.
            EXPECT_EQ(get.body(), c.address);
            EXPECT_TRUE(get.headerFields().empty()) << c.address;
            EXPECT_EQ(options.body(), c.address);
            EXPECT_TRUE(options.headerFields().empty()) << c.address;
        }
        // Each response is marked sent, whether refused or allowed.
        EXPECT_TRUE(get.isSent() && options.isSent());
    }

    // A request without a connection gets the empty text and no headers.
    HttpServer::Response get, options;
    server.handleGet(HttpServer::Request(), get);
    server.handleOptions(HttpServer::Request(), options);
    // With no connection, the GET body is the empty text.
    EXPECT_EQ(get.body(), "");
    EXPECT_TRUE(get.headerFields().empty() && options.headerFields().empty());
}

TEST_F(ServerTest, ABusyPortLeavesTheServerSilentAndARestartUsesTheCurrentPort) {
    // Another HttpServer takes the port first, so Server::start finds it busy.
    HttpServer squatter;
    squatter.addHandler(HttpServer::Method::Get, [](const HttpServer::Request&,
                                                    HttpServer::Response& r) { r.send("squat"); });
    ASSERT_TRUE(squatter.listen(port));
    Server::shared().start();
    // The failed start leaves the server not listening, and the squatter keeps answering on the
    // port.
    EXPECT_FALSE(Server::shared().HTTPServer().isListening());
    EXPECT_EQ(requestPumping("127.0.0.1", port, "GET").body, "squat");

    // Stop followed by start picks up the newly stored port, not the one the first start tried.
    int second = LoopbackClient::freePort();
    UserDefaults::standard().setInteger("webServerPortNumber", second);
    Server::shared().stop();
    Server::shared().start();
    EXPECT_EQ(requestPumping("127.0.0.1", second, "GET").headers["content-type"],
              "text/html; charset=UTF-8");
    // Starting again while listening changes nothing for clients.
    Server::shared().start();
    EXPECT_NE(requestPumping("::1", second, "GET").body.find("Recent page"), std::string::npos);
    Server::shared().stop();
    // After stop nothing accepts on the port, so connectTo returns -1.
    EXPECT_EQ(LoopbackClient::connectTo("127.0.0.1", second), -1);
}

TEST_F(ServerTest, ABurstDuringARefreshGetsThePage) {
    // A custom text large enough that its import keeps the main thread busy.
    std::string text;
    // Builds 50000 lines, so the import runs long enough that the 40 requests below arrive while
    // it is still going.
    for (int i = 0; i < 50000; ++i)
        text += "Mark " + std::to_string(i) + ",https://m" + std::to_string(i) + ".example/\n";
    TestSupport::writeFile(Constants::customBookmarksFileURL(), text);
    // The m7 use count makes the finished page show ">3 opens<", which marks a page built after
    // the refresh completed.
    UserDefaults::standard().setInteger("useCount-https://m7.example/", 3);
    Server::shared().start();

    // The refresh is queued first; the requests arrive while it runs.
    bool refreshed = false;
    // Queued on the main queue ahead of the request handlers, so the refresh starts as soon as
    // runUntil pumps.
    Dispatch::main([&] { Bookmarks::shared().refresh([&](bool) { refreshed = true; }); });
    std::vector<std::future<LoopbackClient::Answer>> clients;
    // The requests alternate between IPv4 and IPv6 with distinct paths, each on its own thread
    // that does not pump the main thread.
    for (int i = 0; i < 40; ++i)
        clients.push_back(std::async(std::launch::async, [this, i] {
            return LoopbackClient::request(i % 2 ? "::1" : "127.0.0.1", port, "GET",
                                           "/burst/" + std::to_string(i));
        }));
    // Pumps the main thread until every client has an answer and the refresh callback has run, for
    // at most 60 seconds.
    ASSERT_TRUE(TestSupport::runUntil(
        [&] {
            for (auto& c : clients)
                if (c.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                    return false;
            return refreshed;
        },
        std::chrono::seconds(60)));
    // Each answer is a whole page of the index as it stood when it was built
    // (mid-refresh the index may hold only part of the marks).
    for (auto& c : clients) {
        std::string body = c.get().body;
        // rfind at position 0 checks for a prefix. Each body must start with the doctype, contain
        // </html> and hold no unfilled {{ placeholder.
        EXPECT_EQ(body.rfind("<!DOCTYPE html>", 0), 0u) << body.size();
        EXPECT_NE(body.find("</html>"), std::string::npos);
        EXPECT_EQ(body.find("{{"), std::string::npos);
    }
    auto later = requestPumping("::1", port, "GET");
    // Once the refresh is done, an answer equals a freshly built page.
    EXPECT_EQ(later.body, StartPageBuilder::startPageHTML());
    EXPECT_NE(later.body.find(">3 opens<"), std::string::npos);
}

TEST_F(ServerTest, StopWithRequestsWaitingForTheMainThreadReturns) {
    Server::shared().start();
    std::vector<std::future<LoopbackClient::Answer>> clients;
    // Ten clients wait on a main thread that this test never pumps.
    for (int i = 0; i < 10; ++i)
        clients.push_back(std::async(std::launch::async, [this] {
            return LoopbackClient::request("127.0.0.1", port, "GET");
        }));
    // Wait until some request reached its handler; the main thread does not
    // pump, so they all wait for it. The server holds a connection first;
    // nothing outside shows a request has reached its handler, so a short
    // window follows (a request that has not is closed alike).
    ASSERT_TRUE(TestSupport::waitUntil(
        [] { return Server::shared().HTTPServer().openConnections() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // stop must return even while handlers are blocked waiting on the main thread.
    Server::shared().stop();
    for (auto& c : clients) {
        auto answer = c.get();
        // Either the connection was closed before an answer, or the waiting
        // handler gave up with the empty page.
        EXPECT_EQ(answer.body, "");
    }
    // After stop nothing accepts on the port.
    EXPECT_EQ(LoopbackClient::connectTo("127.0.0.1", port), -1);

    // The server serves again after a restart.
    Server::shared().start();
    EXPECT_NE(requestPumping("127.0.0.1", port, "GET").body.find("Recent page"), std::string::npos);
}

// Requests are answered from the last page built, without the main thread,
// until something the page shows changes; the next request then gets the
// page as it now is.
TEST_F(ServerTest, ThePageIsKeptUntilWhatItShowsChanges) {
    TestSupport::loadCustomBookmarks("Often,https://often.example/\n"
                                     "Ticket,https://tickets.example/[?]\n");
    auto& defaults = UserDefaults::standard();
    defaults.setInteger("useCount-https://often.example/", 4);
    Server::shared().start();

    // This first request is pumped, so the page gets built and kept.
    std::string page = requestPumping("127.0.0.1", port, "GET").body;
    ASSERT_NE(page.find(">4 opens<"), std::string::npos);
    // The main thread does not run its queue here: only a kept page answers.
    EXPECT_EQ(LoopbackClient::request("127.0.0.1", port, "GET").body, page);
    EXPECT_EQ(LoopbackClient::request("::1", port, "GET", "/other").body, page);

    struct Change {
        const char* what;
        std::function<void()> make;
        std::string shows;
    };
    Mark tab = TestSupport::mark("Phone tab", "https://phone.example/", Mark::Source::CloudTabs);
    // Each change touches one input the page shows: a use count, the recent opens, the new-tab
    // option, the custom marks, or the cloud devices. The device change also refreshes the index
    // before the page is requested.
    const Change changes[] = {
        {"use count", [&] { defaults.setInteger("useCount-https://often.example/", 5); },
         ">5 opens<"},
        {"recent opens",
         [&] {
             defaults.setValue("recentOpens",
                               Value::Array{Value::Dictionary{{"url", "https://r.example/"},
                                                              {"title", "Just opened"}}});
         },
         "Just opened"},
        {"new-tab option", [&] { defaults.setBool("homePageOpensNewTab", true); },
         "target=\"_blank\""},
        {"marks",
         [&] {
             TestSupport::loadCustomBookmarks("Often,https://often.example/\n"
                                              "Booking,https://book.example/[?]\n");
         },
         "Booking"},
        {"devices (rebuilt by a refresh)",
         [&] {
             cloudDevices()["PHONE"] =
                 std::make_shared<CloudDevice>("My Phone", "PHONE", std::vector{tab});
             TestSupport::refreshIndex();
         },
         "<h5>My Phone</h5>"},
    };
    // After each change, the next pumped request must give a new page that equals a freshly built
    // one. The following unpumped request must then return that same kept page.
    for (const auto& change : changes) {
        change.make();
        std::string now = requestPumping("127.0.0.1", port, "GET").body;
        EXPECT_NE(now.find(change.shows), std::string::npos) << change.what;
        EXPECT_EQ(now, StartPageBuilder::startPageHTML()) << change.what;
        EXPECT_EQ(LoopbackClient::request("127.0.0.1", port, "GET").body, now) << change.what;
    }
    // Removes the phone device so no later test sees it.
    cloudDevices().clear();
}
