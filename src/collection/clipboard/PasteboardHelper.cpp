#include "collection/clipboard/PasteboardHelper.h"

#include "platform/runtime/Dispatch.h"
#include "platform/runtime/Timer.h"
#include "platform/text/Text.h"
#include "platform/text/Uuid.h"

#include <chrono>

PasteboardHelper& PasteboardHelper::shared() {
    static PasteboardHelper helper;
    return helper;
}

PasteboardHelper::PasteboardHelper(Pasteboard& pasteboard) : pasteboard(pasteboard) {}

PasteboardHelper::~PasteboardHelper() {
    if (timer)
        timer->invalidate();
}

void PasteboardHelper::startWatching() {
    if (timer)
        timer->invalidate();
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
    if (!readFileURL() && !readURL() && !readRTF())
        readString();
    changeCount = pasteboard.changeCount();
}

bool PasteboardHelper::readFileURL() {
    return readString(Pasteboard::Type::FileURL);
}
bool PasteboardHelper::readURL() {
    return readString(Pasteboard::Type::URL);
}
bool PasteboardHelper::readString() {
    return readString(Pasteboard::Type::String);
}

// The change count is compared before the clipboard is asked: the answer is
// the same, and an unchanged clipboard then costs no request to its owner.
bool PasteboardHelper::readString(Pasteboard::Type type) {
    if (pasteboard.changeCount() == changeCount)
        return false;
    std::optional<std::string> string = pasteboard.stringForType(type);
    if (!string)
        return false;
    if (lastStringValue && Text::equal(*lastStringValue, *string))
        return false;
    lastStringValue = string;
    auto item = newItem();
    item->contentsString = std::move(string);
    deliver(std::move(item));
    return true;
}

bool PasteboardHelper::readRTF() {
    if (pasteboard.changeCount() == changeCount)
        return false;
    std::optional<std::string> data = pasteboard.dataForType(Pasteboard::Type::RTF);
    if (!data)
        return false;
    if (lastDataValue && *lastDataValue == *data)
        return false;
    lastDataValue = data;
    auto item = newItem();
    item->contentsData = std::move(data);
    deliver(std::move(item));
    return true;
}

std::shared_ptr<ClipboardItem> PasteboardHelper::newItem() const {
    auto item = std::make_shared<ClipboardItem>();
    item->uuid = Uuid::make();
    item->createdDate = std::chrono::system_clock::now();
    return item;
}

void PasteboardHelper::deliver(std::shared_ptr<ClipboardItem> item) {
    if (didChange)
        didChange(std::move(item));
}
