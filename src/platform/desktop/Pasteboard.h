#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

// The system clipboard. Linux applications offer its contents by MIME type;
// the four kinds read here are mapped from them:
// - FileURL: the first "file:" entry of "text/uri-list";
// - URL: the first entry of "text/uri-list" with another scheme;
// - String: UTF-8 text ("UTF8_STRING", "text/plain");
// - RTF: "text/rtf", else "application/rtf" (bytes).
// The change count is kept on the main thread of a GUI application; without
// one there is no clipboard and every read gives nothing.
class Pasteboard {
public:
    enum class Type { FileURL, URL, String, RTF };

    // A value larger than this (in bytes) is not read: it counts as absent.
    static constexpr std::size_t maximumValueBytes = std::size_t(16) << 20;

    // The contents as they are during one read. Each value is asked of the
    // clipboard's owner at most once; an owner that does not answer within
    // its deadline gives nothing, for that value and the rest of the read.
    class Reader {
    public:
        virtual ~Reader() = default;
        // The text of a string type (FileURL, URL, String); nullopt when absent.
        virtual std::optional<std::string> stringForType(Type type) = 0;
        // The bytes of a data type (RTF); nullopt when absent.
        virtual std::optional<std::string> dataForType(Type type) = 0;
    };

    static Pasteboard& general();
    ~Pasteboard();
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    // Changes whenever the contents change, whoever changed them (this
    // process included); counted from when the pasteboard was first used.
    std::int64_t changeCount() const;

    // Reads the contents without making the caller wait for their owner:
    // work runs on the clipboard's own reading thread with a Reader of the
    // contents, one read after the other in the order asked. On X11 the
    // thread has its own connection to the X server; elsewhere the contents
    // are taken from the toolkit at the call and handed to the thread.
    // Call on the main thread.
    void read(std::function<void(Reader&)> work);

    // Replaces the contents with a plain text. On X11 the write is checked and
    // made again when the X server refused it for a stale time.
    void setString(const std::string& text);

private:
    Pasteboard();
    struct Impl;
    std::unique_ptr<Impl> impl;
};
