#pragma once

#include "platform/runtime/ObserverList.h"

#include <functional>
#include <string>

// Observers by notification name; a post calls them at once, on the posting
// thread, in the order they were added.
class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    using Token = ObserverList::Token;
    Token addObserver(const std::string& name, std::function<void()> observer) {
        return observers.add(name, std::move(observer));
    }
    void removeObserver(Token token) { observers.remove(token); }
    void post(const std::string& name) {
        // Called outside the list's lock, so an observer may add observers or post again.
        for (auto& observer : observers.matching({name}))
            observer();
    }

private:
    ObserverList observers;
};
