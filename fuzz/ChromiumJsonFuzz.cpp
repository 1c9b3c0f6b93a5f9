// A Chromium "Bookmarks" file: parse and walk.
#include "collection/importers/ChromiumImporter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// The raw bytes are parsed as a Chromium bookmarks file. The resulting marks are discarded, so
// only a crash counts.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    ChromiumImporter::marksFromJson(std::string_view(reinterpret_cast<const char*>(data), size),
                                    Mark::Source::Chrome);
    return 0;
}
