#pragma once

#include <optional>
#include <string>
#include <string_view>

// A "text/uri-list" (RFC 2483: one URI a line, "#" lines are comments).
class UriList {
public:
    // The first entry that is a file URL (fileUrl true), or the first that is
    // not; nullopt when there is none.
    static std::optional<std::string> first(std::string_view list, bool fileUrl);
};
