#pragma once

#include "collection/clipboard/ClipboardItem.h"
#include "platform/desktop/Pasteboard.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class Timer;

// Watches the clipboard once a second and hands each new content on as a
// ClipboardItem: a file URL, a URL, RTF data or a plain text, the first of
// these that holds a new value. Used on the main thread; the clipboard's owner
// is asked on the clipboard's reading thread (PasteboardLook), so an owner
// that is slow or does not answer never holds the main thread, and while one
// look waits the ticks start no other.
class PasteboardHelper {
public:
    static PasteboardHelper& shared();
    explicit PasteboardHelper(Pasteboard& watched = Pasteboard::general());
    ~PasteboardHelper();
    PasteboardHelper(const PasteboardHelper&) = delete;
    PasteboardHelper& operator=(const PasteboardHelper&) = delete;

    Pasteboard& pasteboard;
    std::shared_ptr<Timer> timer;
    // The clipboard's change count when it was last looked at.
    std::int64_t changeCount = 0;
    // The last string taken by any string reader, and the last RTF data taken.
    // Values are shared with a look in progress and never changed in place.
    std::shared_ptr<const std::string> lastStringValue;
    std::shared_ptr<const std::string> lastDataValue;
    // Called on the main thread with each new item, in the order of the looks.
    std::function<void(std::shared_ptr<ClipboardItem>)> didChange;

    // (Re)starts polling: what is on the clipboard now is never captured; the
    // first look is at once, then every second.
    void startWatching();
    // One look when the clipboard changed since the last one and no look is
    // still in progress; its item is delivered when the look ends.
    void checkPasteboard();
    // Whether a look has been started and has not yet delivered.
    bool isLooking() const { return looking; }

private:
    bool looking = false;
    // Counts the starts of watching: a look begun before a restart leaves the
    // change count that the restart took.
    std::uint64_t generation = 0;
    // Lets queued work know whether this helper lives on.
    std::shared_ptr<int> alive = std::make_shared<int>(0);
};
