#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// Callbacks registered under a name, removable by token. Thread-safe; callers
// take the matching callbacks and call them outside the lock.
template <class Callback> class ObserverListOf {
public:
    using Token = std::uint64_t;

    Token add(const std::string& name, Callback observer) {
        std::lock_guard lock(mutex);
        Token token = nextToken++;
        observers.emplace(token, std::make_pair(name, std::move(observer)));
        return token;
    }

    void remove(Token token) {
        std::lock_guard lock(mutex);
        observers.erase(token);
    }

    // The observers of any of the names, in the order they were added.
    std::vector<Callback> matching(const std::vector<std::string>& names) const {
        std::vector<Callback> found;
        std::lock_guard lock(mutex);
        for (const auto& [token, entry] : observers)
            for (const auto& name : names)
                if (entry.first == name)
                    found.push_back(entry.second);
        return found;
    }

private:
    mutable std::mutex mutex;
    std::map<Token, std::pair<std::string, Callback>> observers;
    Token nextToken = 1;
};

using ObserverList = ObserverListOf<std::function<void()>>;
