#pragma once

#include <string>

class Uuid {
public:
    // A new random (version 4) UUID in its 36-character upper-case text form.
    static std::string make();
};
