#include "collection/clipboard/PasteboardHelper.h"

#include "collection/clipboard/PasteboardLook.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/Timer.h"

#include <chrono>

PasteboardHelper& PasteboardHelper::shared() {
    static PasteboardHelper helper;
    return helper;
}

PasteboardHelper::PasteboardHelper(Pasteboard& watched) : pasteboard(watched) {}

PasteboardHelper::~PasteboardHelper() {
    if (timer)
        timer->invalidate();
}

void PasteboardHelper::startWatching() {
    if (timer)
        timer->invalidate();
    ++generation;
    changeCount = pasteboard.changeCount();
    timer = Timer::scheduled(std::chrono::seconds(1), true, [this] { checkPasteboard(); });
    // The timer's first tick is one interval away; the first look is now.
    std::weak_ptr<int> token = alive;
    Dispatch::main([this, token] {
        if (!token.expired())
            checkPasteboard();
    });
}

void PasteboardHelper::checkPasteboard() {
    if (looking)
        return;
    // The count is compared before the owner is asked: an unchanged clipboard
    // costs no request. The count that was seen before reading is the one
    // kept, so a change made while the look ran gets a look of its own.
    std::int64_t seen = pasteboard.changeCount();
    if (seen == changeCount)
        return;
    looking = true;
    std::weak_ptr<int> token = alive;
    auto look = std::make_shared<PasteboardLook>(lastStringValue, lastDataValue);
    pasteboard.read([this, token, look, seen, started = generation](Pasteboard::Reader& reader) {
        look->run(reader);
        Dispatch::main([this, token, look, seen, started] {
            if (token.expired())
                return;
            looking = false;
            if (started == generation)
                changeCount = seen;
            lastStringValue = look->lastStringValue;
            lastDataValue = look->lastDataValue;
            if (look->item && didChange)
                didChange(look->item);
        });
    });
}
