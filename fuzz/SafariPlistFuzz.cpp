// Safari's bookmarks property list: parse (binary or XML) and walk.
#include "collection/importers/SafariImporter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SafariImporter::marksFromPropertyList(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
