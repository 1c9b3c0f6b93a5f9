#pragma once

#include "platform/files/Value.h"

#include <optional>
#include <string>

// The application's resources, compiled into the program, and its
// information dictionary.
class Bundle {
public:
    // The bytes of the resource name.type; nullopt when there is none.
    static std::optional<std::string> resource(const std::string& name, const std::string& type);
    // The address of the resource name.type ("qrc:/…"), for readers that take
    // an address; nullopt when there is none.
    static std::optional<std::string> urlForResource(const std::string& name,
                                                     const std::string& type);

    // The value of key in the information dictionary; nullopt when absent.
    static std::optional<Value> objectForInfoDictionaryKey(const std::string& key);
    // The information dictionary itself: "CFBundleShortVersionString" is the
    // version the program was built as. Main thread only.
    static Value::Dictionary& infoDictionary();
};
