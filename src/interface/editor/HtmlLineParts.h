#pragma once

#include <QString>

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

// The custom lines of an HTML bookmarks export in UTF-8, converted in parts
// by threads of their own while the parts already done are taken, in order.
// The text is cut at line feeds, so each part holds whole lines.
class HtmlLineParts {
public:
    // Starts converting text, which keep holds until the conversion is over.
    HtmlLineParts(std::string_view text, std::shared_ptr<const void> keep);
    // Stops the conversion; a part being converted is finished first.
    ~HtmlLineParts();
    HtmlLineParts(const HtmlLineParts&) = delete;
    HtmlLineParts& operator=(const HtmlLineParts&) = delete;

    std::size_t count() const { return pieces.size(); }
    // The bytes of the text being converted.
    std::size_t textSize() const { return bytes; }
    // The next part, once converted; nullopt after the last.
    std::optional<QString> next();

    // Appends the custom lines of text (whole lines) to result.
    static void convert(std::string_view text, QString& result);

private:
    void work();

    std::shared_ptr<const void> kept;
    std::size_t bytes = 0;
    std::vector<std::string_view> pieces;
    std::vector<std::optional<QString>> done;
    std::size_t taken = 0;   // parts handed out by next()
    std::size_t claimed = 0; // parts a thread has begun
    bool stopping = false;
    std::mutex mutex;
    std::condition_variable converted;
    std::vector<std::thread> threads;
};
