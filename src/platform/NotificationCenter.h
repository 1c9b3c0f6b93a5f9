#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

// Observers by notification name; a post calls them at once, on the posting
// thread, in the order they were added.
class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    using Token = std::uint64_t;
    Token addObserver(const std::string& name, std::function<void()> observer);
    void removeObserver(Token token);
    void post(const std::string& name);

private:
    std::mutex mutex;
    std::map<Token, std::pair<std::string, std::function<void()>>> observers;
    Token nextToken = 1;
};
