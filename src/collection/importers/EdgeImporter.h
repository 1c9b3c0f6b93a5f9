#pragma once

#include "collection/importers/ChromiumImporter.h"

// The bookmarks of one Edge profile, as marks of the source Edge.
class EdgeImporter : public ChromiumImporter {
public:
    explicit EdgeImporter(std::string path)
        : ChromiumImporter(std::move(path), Bookmarks::Mark::Source::Edge) {}
};
