#pragma once

#include "collection/importers/BookmarksImporter.h"

#include <optional>

// Delivers its marks (or its failure, nullopt) inside the call, as the custom,
// Firefox, Hook and iCloud Tabs importers do.
class InlineImporter : public BookmarksImporter {
public:
    explicit InlineImporter(std::optional<Marks> delivered) : marks(std::move(delivered)) {}
    void getBookmarks(Completion completion) override { completion(marks); }
    std::optional<Marks> marks;
};
