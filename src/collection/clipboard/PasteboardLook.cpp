#include "collection/clipboard/PasteboardLook.h"

#include "platform/text/Text.h"
#include "platform/text/Uuid.h"

#include <chrono>

namespace {

std::shared_ptr<ClipboardItem> newItem() {
    auto item = std::make_shared<ClipboardItem>();
    item->uuid = Uuid::make();
    item->createdDate = std::chrono::system_clock::now();
    return item;
}

} // namespace

PasteboardLook::PasteboardLook(std::shared_ptr<const std::string> lastString,
                               std::shared_ptr<const std::string> lastData)
    : lastStringValue(std::move(lastString)), lastDataValue(std::move(lastData)) {}

void PasteboardLook::run(Pasteboard::Reader& reader) {
    if (!readFileURL(reader) && !readURL(reader) && !readRTF(reader))
        readString(reader);
}

bool PasteboardLook::readFileURL(Pasteboard::Reader& reader) {
    return readString(reader, Pasteboard::Type::FileURL);
}
bool PasteboardLook::readURL(Pasteboard::Reader& reader) {
    return readString(reader, Pasteboard::Type::URL);
}
bool PasteboardLook::readString(Pasteboard::Reader& reader) {
    return readString(reader, Pasteboard::Type::String);
}

bool PasteboardLook::readString(Pasteboard::Reader& reader, Pasteboard::Type type) {
    std::optional<std::string> string = reader.stringForType(type);
    if (!string)
        return false;
    if (lastStringValue && Text::equal(*lastStringValue, *string))
        return false;
    lastStringValue = std::make_shared<const std::string>(*string);
    item = newItem();
    item->contentsString = std::move(string);
    return true;
}

bool PasteboardLook::readRTF(Pasteboard::Reader& reader) {
    std::optional<std::string> data = reader.dataForType(Pasteboard::Type::RTF);
    if (!data)
        return false;
    if (lastDataValue && *lastDataValue == *data)
        return false;
    lastDataValue = std::make_shared<const std::string>(*data);
    item = newItem();
    item->contentsData = std::move(data);
    return true;
}
