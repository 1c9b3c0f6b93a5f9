#pragma once

#include "collection/importers/ChromiumImporter.h"

// The bookmarks of one Brave profile, as marks of the source Brave.
class BraveImporter : public ChromiumImporter {
public:
    explicit BraveImporter(std::string file)
        : ChromiumImporter(std::move(file), Bookmarks::Mark::Source::Brave) {}
};
