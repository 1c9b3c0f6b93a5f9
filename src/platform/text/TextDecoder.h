#pragma once

#include <optional>
#include <string>
#include <string_view>

// Bytes of outside text to UTF-8, the encoding detected.
class TextDecoder {
public:
    // A UTF-8, UTF-16 or UTF-32 byte-order mark says the encoding (and is
    // dropped); without one the bytes must be valid UTF-8. nullopt when they
    // fit no encoding.
    static std::optional<std::string> decode(std::string_view bytes);
};
