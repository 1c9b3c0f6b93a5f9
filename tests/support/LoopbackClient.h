#pragma once

#include "support/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <future>
#include <map>
#include <optional>
#include <random>
#include <string>

// A plain HTTP/1.1 client over a real socket, for tests of the loopback server.
namespace LoopbackClient {

struct Answer {
    int status = 0;
    std::map<std::string, std::string> headers; // names lower-cased
    std::string body;
    std::string raw;
};

inline std::string lowered(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// A connected socket to host:port, or -1.
inline int connectTo(const std::string& host, int port) {
    bool v6 = host.find(':') != std::string::npos;
    int sock = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0)
        return -1;
    int rc;
    if (v6) {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET6, host.c_str(), &address.sin6_addr);
        rc = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } else {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        rc = connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }
    if (rc != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

inline bool sendAll(int sock, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = ::send(sock, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads until the peer closes or 10 seconds pass without data.
inline std::string readToEnd(int sock) {
    std::string out;
    char buffer[65536];
    for (;;) {
        pollfd p{sock, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0)
            break;
        ssize_t n = recv(sock, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
}

inline Answer parse(const std::string& raw) {
    Answer answer;
    answer.raw = raw;
    std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos)
        return answer;
    std::size_t lineEnd = raw.find("\r\n");
    std::string statusLine = raw.substr(0, lineEnd);
    if (statusLine.size() > 12)
        answer.status = std::stoi(statusLine.substr(9, 3));
    std::size_t at = lineEnd + 2;
    while (at < end) {
        std::size_t next = raw.find("\r\n", at);
        std::string line = raw.substr(at, next - at);
        std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string value = line.substr(colon + 1);
            value.erase(0, value.find_first_not_of(' '));
            answer.headers[lowered(line.substr(0, colon))] = value;
        }
        at = next + 2;
    }
    answer.body = raw.substr(end + 4);
    return answer;
}

// One request on its own connection ("Connection: close"), read to the end.
inline Answer request(const std::string& host, int port, const std::string& method,
                      const std::string& target = "/") {
    int sock = connectTo(host, port);
    if (sock < 0)
        return {};
    std::string hostHeader = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    sendAll(sock, method + " " + target + " HTTP/1.1\r\nHost: " + hostHeader + ":" +
                      std::to_string(port) + "\r\nConnection: close\r\n\r\n");
    std::string raw = readToEnd(sock);
    close(sock);
    return parse(raw);
}

// Sends bytes as they stand on a new connection and reads until the server
// closes it.
inline std::string exchange(const std::string& host, int port, const std::string& bytes) {
    int sock = connectTo(host, port);
    if (sock < 0)
        return {};
    sendAll(sock, bytes);
    std::string raw = readToEnd(sock);
    close(sock);
    return raw;
}

// work() on another thread while this (main) thread keeps the event loop
// running, so handlers that need the main queue can answer.
template <class Work> auto pumping(Work work) {
    auto pending = std::async(std::launch::async, std::move(work));
    TestSupport::runUntil(
        [&] { return pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        std::chrono::seconds(30));
    return pending.get();
}

inline Answer requestPumping(const std::string& host, int port, const std::string& method,
                             const std::string& target = "/") {
    return pumping([=] { return request(host, port, method, target); });
}

// A TCP socket bound to a port of 127.0.0.1 that the system picked; the port
// goes to *port.
inline int boundLoopbackSocket(int* port) {
    int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return sock;
}

inline bool bindsOnBothLoopbacks(int port) {
    int v4 = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address4{};
    address4.sin_family = AF_INET;
    address4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address4.sin_port = htons(static_cast<uint16_t>(port));
    bool free4 = bind(v4, reinterpret_cast<sockaddr*>(&address4), sizeof address4) == 0;
    close(v4);
    int v6 = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address6{};
    address6.sin6_family = AF_INET6;
    address6.sin6_addr = in6addr_loopback;
    address6.sin6_port = htons(static_cast<uint16_t>(port));
    bool free6 = bind(v6, reinterpret_cast<sockaddr*>(&address6), sizeof address6) == 0;
    close(v6);
    return free4 && free6;
}

// A port that was free a moment ago on both loopback addresses. It is drawn
// below the kernel's ephemeral range (32768 and up by default), so the
// outgoing connections of other programs cannot take it before the test
// listens; only another listener can, and listenOnFreePort retries then.
inline int freePort() {
    static std::mt19937 draw{std::random_device{}()};
    std::uniform_int_distribution<int> range(20000, 32000);
    for (int attempt = 0; attempt < 200; ++attempt) {
        int port = range(draw);
        if (bindsOnBothLoopbacks(port))
            return port;
    }
    return 0;
}

// Listens with listen(port) on a free port, drawing another one while the
// port turns out to be taken by then; the port, or 0 when none could be had.
template <class Listen> int listenOnFreePort(Listen listen) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        int port = freePort();
        if (port != 0 && listen(port))
            return port;
    }
    return 0;
}

} // namespace LoopbackClient
