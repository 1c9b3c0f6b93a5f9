// The Hook application's answer: split into names and addresses.
#include "collection/importers/HookImporter.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto marks =
        HookImporter::marksFromAnswer(std::string_view(reinterpret_cast<const char*>(data), size));
    // Every mark comes from a piece of the answer.
    for (const auto& mark : marks)
        if (mark.title.size() > size || mark.url.size() > size)
            __builtin_trap();
    return 0;
}
