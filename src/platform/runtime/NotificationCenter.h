#pragma once

#include "platform/runtime/Notification.h"
#include "platform/runtime/ObserverList.h"

#include <any>
#include <functional>
#include <string>

// Observers by notification name; a post calls them at once, on the posting
// thread, in the order they were added.
class NotificationCenter {
public:
    static NotificationCenter& defaultCenter();

    using Observer = std::function<void(const Notification&)>;
    using Token = ObserverListOf<Observer>::Token;
    Token addObserver(const std::string& name, Observer observer) {
        return observers.add(name, std::move(observer));
    }
    // For observers that do not look at the notification.
    Token addObserver(const std::string& name, std::function<void()> observer) {
        return addObserver(name,
                           [observer = std::move(observer)](const Notification&) { observer(); });
    }
    void removeObserver(Token token) { observers.remove(token); }
    void post(const std::string& name, std::any object = {}) {
        const Notification notification{name, std::move(object)};
        // Called outside the list's lock, so an observer may add observers or post again.
        for (auto& observer : observers.matching({name}))
            observer(notification);
    }

private:
    ObserverListOf<Observer> observers;
};
