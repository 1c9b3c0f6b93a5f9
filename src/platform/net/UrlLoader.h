#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

// Reads what a URL answers, the way a blocking read of a URL's contents does.
class UrlLoader {
public:
    // The body of an http or https URL; nullopt when the URL is of another
    // kind, the request fails or answers an error status, the body grows past
    // maxBytes or the transfer stalls for longer than timeout. Blocks the
    // calling thread, which must not be the main thread.
    static std::optional<std::string>
    contentsOf(const std::string& absoluteURL, std::size_t maxBytes = std::size_t(1) << 20,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));
};
