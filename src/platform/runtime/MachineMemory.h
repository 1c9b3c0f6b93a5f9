#pragma once

#include <cstdint>

// What memory the machine has.
class MachineMemory {
public:
    // The bytes of physical memory; 0 when the system does not tell.
    static std::uint64_t physicalBytes();
};
