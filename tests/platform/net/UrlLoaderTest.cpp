// Reading a URL's contents from a real loopback server, on a pool thread as
// the first-launch notice does.
#include "platform/net/UrlLoader.h"
#include "platform/runtime/Dispatch.h"
#include "support/LoopbackClient.h"
#include "support/RecordingEndpoint.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <future>

namespace {

using namespace std::chrono_literals;

// Runs the load on a global-queue thread and blocks here for its answer. The shared_ptr lets the
// by-value capture share one promise with this frame. The defaults are a 1 MiB limit (1 << 20
// bytes) and a 10 s timeout.
std::optional<std::string> load(const std::string& url, std::size_t maxBytes = 1 << 20,
                                std::chrono::milliseconds timeout = 10s) {
    auto answer = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = answer->get_future();
    Dispatch::global([=] { answer->set_value(UrlLoader::contentsOf(url, maxBytes, timeout)); });
    return future.get();
}

std::string at(const RecordingEndpoint& endpoint, const std::string& target) {
    return "http://127.0.0.1:" + std::to_string(endpoint.port()) + target;
}

TEST(UrlLoader, GivesTheBodyOfASuccessfulAnswerOnly) {
    RecordingEndpoint ok;
    EXPECT_EQ(load(at(ok, "/saleNotify.php?msg=a%20b")), "ok");
    // The endpoint records the request target as sent, with its escapes intact.
    EXPECT_EQ(ok.targets(), std::vector<std::string>{"/saleNotify.php?msg=a%20b"});

    RecordingEndpoint missing("404 Not Found", "gone");
    EXPECT_EQ(load(at(missing, "/")), std::nullopt);

    RecordingEndpoint large("200 OK", std::string(4096, 'x'));
    // The byte limit is inclusive: a 4096-byte body loads under a limit of 4096 but gives nothing
    // under 4095, not a truncated body.
    EXPECT_EQ(load(at(large, "/"), 4096), std::string(4096, 'x'));
    EXPECT_EQ(load(at(large, "/"), 4095), std::nullopt);
}

// Other schemes, a URL without a host, a text that is no URL and a free port with no listener must
// each give nothing.
TEST(UrlLoader, OtherKindsOfURLAndDeadEndsGiveNothing) {
    for (const std::string& url :
         {std::string("ftp://127.0.0.1/x"), std::string("file:///etc/passwd"),
          std::string("https:///saleNotify.php"), std::string("not a url"),
          "http://127.0.0.1:" + std::to_string(LoopbackClient::freePort()) + "/"}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(load(url), std::nullopt);
    }

    // A server that takes the connection and never answers: the stall ends it.
    int port = 0;
    // The socket listens but never accepts or answers, so only the 300 ms timeout ends the load.
    const int silent = LoopbackClient::boundLoopbackSocket(&port);
    ASSERT_EQ(listen(silent, 4), 0);
    EXPECT_EQ(load("http://127.0.0.1:" + std::to_string(port) + "/", 1 << 20, 300ms), std::nullopt);
    close(silent);
}

} // namespace
