#pragma once

#include <cstdint>

// The process's limit on open file descriptors (RLIMIT_NOFILE).
class DescriptorLimit {
public:
    // Raises the soft limit to the hard one (the usual soft limit of 1024 is
    // kept for old select() users, which this program has none of), and
    // answers the soft limit now in force.
    static std::uint64_t raiseToHardLimit();
    // The soft limit in force; a very large number for "unlimited".
    static std::uint64_t current();
};
