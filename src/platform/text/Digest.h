#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Message digests of byte strings.
class Digest {
public:
    using MD5Bytes = std::array<std::uint8_t, 16>;
    // The MD5 digest (RFC 1321) of bytes.
    static MD5Bytes md5(std::string_view bytes);
    using SHA256Bytes = std::array<std::uint8_t, 32>;
    // The SHA-256 digest (FIPS 180-4) of bytes.
    static SHA256Bytes sha256(std::string_view bytes);
};
