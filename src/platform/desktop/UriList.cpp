/*
 * Picks one entry from a text/uri-list. Each line is trimmed; blank lines, "#" comment lines and
 * lines holding a NUL byte are skipped. The first remaining line whose scheme matches the caller's
 * choice (file or not file) is returned as written.
 */
#include "platform/desktop/UriList.h"

namespace {

// Compares without regard to case: OR-ing 0x20 turns "F" (0x46) into "f" (0x66), so "FILE" and
// "File" both match.
bool isFileScheme(std::string_view scheme) {
    if (scheme.size() != 4)
        return false;
    for (std::size_t i = 0; i < 4; ++i)
        if ((scheme[i] | 0x20) != "file"[i])
            return false;
    return true;
}

} // namespace

std::optional<std::string> UriList::first(std::string_view list, bool fileUrl) {
    std::string_view rest = list;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // Trailing "\r" is stripped too, so lines ending in CRLF read the same as lines ending in
        // LF.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#' || line.find('\0') != std::string_view::npos)
            continue;
        std::size_t colon = line.find(':');
        // A line without a colon counts as a non-file entry, so a bare "/tmp/a" is returned when
        // fileUrl is false.
        bool isFile = colon != std::string_view::npos && isFileScheme(line.substr(0, colon));
        if (isFile == fileUrl)
            return std::string(line);
    }
    return std::nullopt;
}
