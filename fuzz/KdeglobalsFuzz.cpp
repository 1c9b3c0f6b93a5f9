// kdeglobals as any bytes: animations are off only when the text names the
// [KDE] group and the speed factor's key.
#include "platform/desktop/ReduceMotion.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (ReduceMotion::animationsOffInKdeglobals(text) &&
        (text.find("[KDE]") == text.npos || text.find("AnimationDurationFactor") == text.npos))
        __builtin_trap();
    return 0;
}
