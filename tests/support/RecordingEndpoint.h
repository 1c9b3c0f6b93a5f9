#pragma once

#include "support/LoopbackClient.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A plain HTTP endpoint on 127.0.0.1 with a port of its own: it records the
// target of every request ("/path?query") and answers each with the given
// status line and body (200 "ok" unless told otherwise).
class RecordingEndpoint {
public:
    explicit RecordingEndpoint(std::string statusLine = "200 OK", std::string answer = "ok")
        : status(std::move(statusLine)), body(std::move(answer)) {
        listener = LoopbackClient::boundLoopbackSocket(&listenPort);
        listen(listener, 16);
        serving = std::thread([this] { serve(); });
    }
    ~RecordingEndpoint() {
        stopping = true;
        serving.join();
        close(listener);
    }
    RecordingEndpoint(const RecordingEndpoint&) = delete;
    RecordingEndpoint& operator=(const RecordingEndpoint&) = delete;

    int port() const { return listenPort; }
    std::vector<std::string> targets() const {
        std::lock_guard lock(mutex);
        return received;
    }

private:
    void serve() {
        while (!stopping) {
            pollfd waiting{listener, POLLIN, 0};
            if (poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
                pollfd readable{client, POLLIN, 0};
                if (poll(&readable, 1, 2000) <= 0)
                    break;
                const ssize_t n = read(client, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                request.append(buffer, std::size_t(n));
            }
            // "GET /target HTTP/1.1"
            const auto first = request.find(' ');
            const auto second = request.find(' ', first + 1);
            if (first != std::string::npos && second != std::string::npos) {
                std::lock_guard lock(mutex);
                received.push_back(request.substr(first + 1, second - first - 1));
            }
            const std::string answer = "HTTP/1.1 " + status +
                                       "\r\nContent-Length: " + std::to_string(body.size()) +
                                       "\r\nConnection: close\r\n\r\n" + body;
            (void)!write(client, answer.data(), answer.size());
            close(client);
        }
    }

    std::string status;
    std::string body;
    int listener = -1;
    int listenPort = 0;
    std::atomic<bool> stopping{false};
    mutable std::mutex mutex;
    std::vector<std::string> received;
    std::thread serving;
};
