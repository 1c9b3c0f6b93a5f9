#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// One URL found in a copied content, as the clipboard memory keeps it.
struct Link {
    // The store's number of the record; 0 before it is saved.
    std::int64_t id = 0;
    std::optional<std::string> bundleID;
    std::optional<std::chrono::system_clock::time_point> dateCreated;
    std::optional<std::string> hostname;
    std::optional<std::string> notes;
    std::optional<std::string> scheme;
    std::optional<std::string> urlStr;
    std::optional<std::string> uuid;
    // The id of the group it came from.
    std::optional<std::int64_t> group;

    // A new record: every attribute empty but uuid, a new UUID.
    static Link inserted();
};
