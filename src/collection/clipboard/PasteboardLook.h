#pragma once

#include "collection/clipboard/ClipboardItem.h"
#include "platform/desktop/Pasteboard.h"

#include <memory>
#include <string>

// One look at a changed clipboard, made on the clipboard's reading thread:
// the readers in their order (file URL, URL, RTF, plain text), the first that
// holds a value other than the last one taken makes the new item.
class PasteboardLook {
public:
    // The last string and the last RTF data taken before this look; they are
    // shared, never changed.
    PasteboardLook(std::shared_ptr<const std::string> lastString,
                   std::shared_ptr<const std::string> lastData);

    // At most one new item, through the first reader that has one.
    void run(Pasteboard::Reader& reader);
    bool readFileURL(Pasteboard::Reader& reader);
    bool readURL(Pasteboard::Reader& reader);
    bool readRTF(Pasteboard::Reader& reader);
    bool readString(Pasteboard::Reader& reader);
    bool readString(Pasteboard::Reader& reader, Pasteboard::Type type);

    // The last values as this look leaves them, and the item it took.
    std::shared_ptr<const std::string> lastStringValue;
    std::shared_ptr<const std::string> lastDataValue;
    std::shared_ptr<ClipboardItem> item;
};
