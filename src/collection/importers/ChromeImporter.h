#pragma once

#include "collection/importers/ChromiumImporter.h"

// The bookmarks of one Chrome profile, as marks of the source Chrome.
class ChromeImporter : public ChromiumImporter {
public:
    explicit ChromeImporter(std::string file)
        : ChromiumImporter(std::move(file), Bookmarks::Mark::Source::Chrome) {}
};
