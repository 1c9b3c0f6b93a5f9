// The custom bookmarks text: any bytes the file can hold.
#include "collection/importers/CustomImporter.h"
#include "platform/text/TextDecoder.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // As the reader gives it (decoded or nothing), and raw.
    if (auto text = TextDecoder::decode(bytes))
        CustomImporter::parse(*text);
    auto marks = CustomImporter::parse(bytes);
    for (const auto& mark : marks)
        if (mark.title.find('\n') != std::string::npos || mark.title.find(',') != std::string::npos)
            __builtin_trap();
    return 0;
}
