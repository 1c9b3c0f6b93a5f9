#pragma once

#include <optional>
#include <string>

// The application's resources, compiled into the program.
class Bundle {
public:
    // The bytes of the resource name.type; nullopt when there is none.
    static std::optional<std::string> resource(const std::string& name, const std::string& type);
};
