#pragma once

#include "platform/desktop/Pasteboard.h"
#include "support/TestSupport.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

// What one read of the clipboard gives for each kind, waited for while the
// event loop runs (this process may be the owner that has to answer).
struct PasteboardRead {
    std::optional<std::string> fileURL, url, string, rtf;
    // Kinds asked of the wrong reader: always nothing.
    std::optional<std::string> rtfAsString, stringAsData;

    static PasteboardRead now(Pasteboard& pasteboard = Pasteboard::general()) {
        auto result = std::make_shared<PasteboardRead>();
        auto done = std::make_shared<std::atomic<bool>>(false);
        pasteboard.read([result, done](Pasteboard::Reader& reader) {
            using Type = Pasteboard::Type;
            result->fileURL = reader.stringForType(Type::FileURL);
            result->url = reader.stringForType(Type::URL);
            result->string = reader.stringForType(Type::String);
            result->rtf = reader.dataForType(Type::RTF);
            result->rtfAsString = reader.stringForType(Type::RTF);
            result->stringAsData = reader.dataForType(Type::String);
            *done = true;
        });
        EXPECT_TRUE(TestSupport::runUntil([&] { return done->load(); }));
        return *result;
    }
};
