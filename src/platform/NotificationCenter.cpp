/*
 * A process-wide registry of named callbacks, keyed by token. A post copies the matching callbacks
 * while holding the mutex, then runs them after releasing it, in ascending token order.
 */
#include "platform/NotificationCenter.h"

#include <vector>

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name,
                                                          std::function<void()> observer) {
    std::lock_guard lock(mutex);
    // Tokens start at 1 and are handed out in increasing order, so the map's order is the order in
    // which observers were added.
    Token token = nextToken++;
    observers.emplace(token, std::make_pair(name, std::move(observer)));
    return token;
}

void NotificationCenter::removeObserver(Token token) {
    std::lock_guard lock(mutex);
    observers.erase(token);
}

void NotificationCenter::post(const std::string& name) {
    std::vector<std::function<void()>> toCall;
    {
        std::lock_guard lock(mutex);
        for (const auto& [token, entry] : observers)
            if (entry.first == name)
                toCall.push_back(entry.second);
    }
    // Called outside the lock, so an observer may add observers or post again.
    for (auto& observer : toCall)
        observer();
}
