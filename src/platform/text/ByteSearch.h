#pragma once

#include <cstddef>
#include <string_view>

// Finding a byte string in a large text, for searches that scan one buffer
// holding many fields.
class ByteSearch {
public:
    // The first place of needle in text at or after from, or npos (also for
    // an empty needle). Looks for the needle's first and last bytes many
    // places at a time and compares the rest only where both are right: no
    // set-up per call, unlike memmem, which matters when a scan restarts
    // after every hit, and several times memmem's speed for needles of two
    // or three bytes, which it takes a byte at a time.
    static std::size_t find(std::string_view text, std::string_view needle, std::size_t from = 0);
};
