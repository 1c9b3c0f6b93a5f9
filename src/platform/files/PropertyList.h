#pragma once

#include "platform/files/Value.h"

#include <optional>
#include <string>
#include <string_view>

// Property lists in their binary and XML forms. The binary form goes through
// libplist; the XML form is read and written here, keeping sub-second dates
// (libplist's XML drops them) and walking nested containers without recursion.
class PropertyList {
public:
    // Nesting deeper than this is refused rather than walked, so that a hostile
    // file cannot exhaust the stack.
    static constexpr int maxDepth = 512;

    // Parses binary or XML property-list bytes; nullopt when they are neither.
    static std::optional<Value> parse(std::string_view bytes);
    // The entries of a dictionary that read, for files that must not be lost
    // whole over one bad entry: values that cannot be read are left out, and
    // an XML form broken part way keeps the entries before the break. damaged
    // tells that anything was left out. nullopt when nothing reads as a
    // dictionary at all.
    static std::optional<Value::Dictionary> parseReadableEntries(std::string_view bytes,
                                                                 bool& damaged);
    // The XML form of a value; nullopt when the value holds something a
    // property list cannot (a null), or a string or key that XML 1.0 cannot
    // hold exactly (a control character such as U+0001 or CR, U+FFFE, bytes
    // that are no UTF-8), most of which the binary form keeps.
    static std::optional<std::string> toXml(const Value& value);
    static std::optional<std::string> toBinary(const Value& value);

private:
    // With skipped, reads leniently: unreadable values are counted there and
    // left out, and a structural error gives the outermost container as read so far.
    static std::optional<Value> parseXml(std::string_view bytes, int* skipped = nullptr);
};
