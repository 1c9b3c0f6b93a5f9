#pragma once

#include "platform/desktop/Pasteboard.h"

class QMimeData;

// The four kinds of a clipboard content that the toolkit holds, copied when
// made (where the toolkit's clipboard answers at once: offscreen, in-process),
// so that they can be read on another thread. Values above the size bound are
// left out.
class MimeDataSnapshot : public Pasteboard::Reader {
public:
    // An empty snapshot when mime is null.
    explicit MimeDataSnapshot(const QMimeData* mime);

    std::optional<std::string> stringForType(Pasteboard::Type type) override;
    std::optional<std::string> dataForType(Pasteboard::Type type) override;

private:
    std::optional<std::string> fileURL, url, string, rtf;
};
