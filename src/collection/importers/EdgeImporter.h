#pragma once

#include "collection/importers/ChromiumImporter.h"

// The bookmarks of one Edge profile, as marks of the source Edge.
class EdgeImporter : public ChromiumImporter {
public:
    explicit EdgeImporter(std::string file)
        : ChromiumImporter(std::move(file), Bookmarks::Mark::Source::Edge) {}
};
