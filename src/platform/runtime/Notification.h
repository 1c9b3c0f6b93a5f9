#pragma once

#include <any>
#include <string>

// One posted notification: its name and the object the poster attached (empty
// when it attached none).
struct Notification {
    std::string name;
    std::any object;
};
