#pragma once

#include "collection/importers/ChromiumImporter.h"

// The bookmarks of one Chrome profile, as marks of the source Chrome.
class ChromeImporter : public ChromiumImporter {
public:
    explicit ChromeImporter(std::string path)
        : ChromiumImporter(std::move(path), Bookmarks::Mark::Source::Chrome) {}
};
