#pragma once

#include "collection/clipboard/Link.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// One copied content that held links, as the clipboard memory keeps it.
struct LinkGroup {
    // The store's number of the record; 0 before it is saved.
    std::int64_t id = 0;
    std::optional<std::string> contextStr;
    std::optional<std::chrono::system_clock::time_point> dateCreated;
    std::optional<std::string> uuid;
    // Its links, in the order they were added.
    std::vector<Link> links;

    // A new record: every attribute empty but uuid, a new UUID.
    static LinkGroup inserted();
    // Adds the link, pointing it at this group as well.
    void addLinksObject(Link link);
};
