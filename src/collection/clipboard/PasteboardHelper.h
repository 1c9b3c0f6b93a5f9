#pragma once

#include "collection/clipboard/ClipboardItem.h"
#include "platform/desktop/Pasteboard.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class Timer;

// Watches the clipboard once a second and hands each new content on as a
// ClipboardItem: a file URL, a URL, RTF data or a plain text, the first of
// these that holds a new value. Main thread only.
class PasteboardHelper {
public:
    static PasteboardHelper& shared();
    explicit PasteboardHelper(Pasteboard& pasteboard = Pasteboard::general());
    ~PasteboardHelper();
    PasteboardHelper(const PasteboardHelper&) = delete;
    PasteboardHelper& operator=(const PasteboardHelper&) = delete;

    Pasteboard& pasteboard;
    std::shared_ptr<Timer> timer;
    // The clipboard's change count when it was last looked at.
    std::int64_t changeCount = 0;
    // The last string taken by any string reader, and the last RTF data taken.
    std::optional<std::string> lastStringValue;
    std::optional<std::string> lastDataValue;
    // Called with each new item.
    std::function<void(std::shared_ptr<ClipboardItem>)> didChange;

    // (Re)starts polling: what is on the clipboard now is never captured; the
    // first look is at once, then every second.
    void startWatching();
    // One look: at most one new item, through the first reader that has one.
    void checkPasteboard();
    bool readRTF();
    bool readFileURL();
    bool readURL();
    bool readString();
    bool readString(Pasteboard::Type type);

private:
    std::shared_ptr<ClipboardItem> newItem() const;
    void deliver(std::shared_ptr<ClipboardItem> item);
    // Lets a first look that is still queued know whether this helper lives on.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};
