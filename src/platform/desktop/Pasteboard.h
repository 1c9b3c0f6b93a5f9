#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

// The system clipboard. Linux applications offer its contents by MIME type;
// the four kinds read here are mapped from them:
// - FileURL: the first "file:" entry of "text/uri-list";
// - URL: the first entry of "text/uri-list" with another scheme;
// - String: "text/plain" (UTF-8);
// - RTF: "text/rtf", else "application/rtf" (bytes).
// Used on the main thread of a GUI application; without one there is no
// clipboard and every read gives nothing.
class Pasteboard {
public:
    enum class Type { FileURL, URL, String, RTF };

    static Pasteboard& general();
    ~Pasteboard();
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    // Changes whenever the contents change, whoever changed them (this
    // process included); counted from when the pasteboard was first used.
    std::int64_t changeCount() const;

    // The text of a string type (FileURL, URL, String); nullopt when absent.
    std::optional<std::string> stringForType(Type type) const;
    // The bytes of a data type (RTF); nullopt when absent.
    std::optional<std::string> dataForType(Type type) const;

    // Replaces the contents with a plain text. On X11 the write is checked and
    // made again when the X server refused it for a stale time.
    void setString(const std::string& text);

private:
    Pasteboard();
    struct Impl;
    std::unique_ptr<Impl> impl;
};
