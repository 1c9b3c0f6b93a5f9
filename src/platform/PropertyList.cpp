/*
 * Converts between libplist node trees and the program's Value variant, and reads or writes whole
 * property lists. parse sends non-binary input to parseXml and binary input through
 * plist_from_memory, then fromNode walks the tree. toBinary builds a tree with toNode and
 * serialises it with plist_to_bin. Both walks count depth and give up past PropertyList::maxDepth,
 * so an over-nested value yields nullopt. One unconvertible node anywhere makes the whole result
 * nullopt, and PlistPtr frees the tree on every path.
 */
#include "platform/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr std::int64_t referenceEpoch = 978307200;

// Deleter that lets unique_ptr free a whole libplist tree with plist_free.
struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// The root is depth 0, so a node at depth maxDepth is still read and one below it is not.
std::optional<Value> fromNode(plist_t node, int depth) {
    if (depth > PropertyList::maxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    // Example: a UINT node whose bits are all ones becomes the int64 -1; toNode casts back, so
    // negative integers survive a round trip.
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // The library keeps negative integers in two's complement.
        return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING:
    case PLIST_KEY: {
        // Strings and dictionary keys share one path. The library hands over a malloc'd copy,
        // which is freed here, and a null result becomes the empty string.
        char* s = nullptr;
        if (plist_get_node_type(node) == PLIST_STRING)
            plist_get_string_val(node, &s);
        else
            plist_get_key_val(node, &s);
        std::string text = s ? s : "";
        std::free(s);
        return Value(std::move(text));
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        // A null buffer yields empty Data even if a length came back.
        Value::Data data(bytes, bytes + (bytes ? length : 0));
        std::free(bytes);
        return Value(std::move(data));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // Example: sec 0 and usec 500000 is half a second after the reference epoch. The sum is
        // cast to Date's own duration, which may truncate anything finer than its tick.
        auto since = std::chrono::seconds(referenceEpoch + sec) + std::chrono::microseconds(usec);
        return Value(Value::Date(std::chrono::duration_cast<Value::Date::duration>(since)));
    }
    // A UID is read as a plain integer, so toNode writes it back as an integer rather than a UID.
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_ARRAY: {
        Value::Array array;
        uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        for (uint32_t i = 0; i < count; ++i) {
            auto item = fromNode(plist_array_get_item(node, i), depth + 1);
            // One failed item fails the whole array.
            if (!item)
                return std::nullopt;
            array.push_back(std::move(*item));
        }
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        Value::Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // Without an iterator the node is answered as an empty dictionary.
        if (!it)
            return Value(std::move(dict));
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            // A null item ends the iteration, and the key from that last call is still freed.
            if (!item) {
                std::free(key);
                break;
            }
            auto value = fromNode(item, depth + 1);
            std::string name = key ? key : "";
            std::free(key);
            // On a failed child the iterator is freed by hand before returning, as it is after the
            // loop.
            if (!value) {
                std::free(it);
                return std::nullopt;
            }
            dict.emplace(std::move(name), std::move(*value));
        }
        std::free(it);
        return Value(std::move(dict));
    }
    // Any other node type makes the whole parse fail.
    default:
        return std::nullopt;
    }
}

// Builds a libplist node owned by the caller. nullptr means failure, and a partly built container
// is freed before nullptr is returned.
plist_t toNode(const Value& value, int depth) {
    if (depth > PropertyList::maxDepth)
        return nullptr;
    return std::visit(
        [depth](const auto& v) -> plist_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                // An empty Value has no plist form, so any container holding one fails as a whole.
                return nullptr;
            } else if constexpr (std::is_same_v<T, bool>) {
                return plist_new_bool(v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                // Stored as UINT bits; fromNode casts them back to a signed integer.
                return plist_new_uint(static_cast<uint64_t>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                return plist_new_real(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return plist_new_string(v.c_str());
            } else if constexpr (std::is_same_v<T, Value::Data>) {
                return plist_new_data(reinterpret_cast<const char*>(v.data()), v.size());
            } else if constexpr (std::is_same_v<T, Value::Date>) {
                // Example: a Date 1.25 s after the reference epoch gives us = 1,250,000, sec = 1 s
                // and a microsecond part of 250,000. Because of floor, -0.5 s becomes sec -1 with
                // a microsecond part of 500,000, which is never negative.
                auto us =
                    std::chrono::duration_cast<std::chrono::microseconds>(v.time_since_epoch()) -
                    std::chrono::seconds(referenceEpoch);
                auto sec = std::chrono::floor<std::chrono::seconds>(us);
                // Seconds beyond int32 are clamped to its ends, while the microsecond part is
                // still taken from the unclamped seconds.
                auto clamped =
                    std::clamp<std::int64_t>(sec.count(), std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max());
                return plist_new_date(static_cast<int32_t>(clamped),
                                      static_cast<int32_t>((us - sec).count()));
            } else if constexpr (std::is_same_v<T, Value::Array>) {
                plist_t array = plist_new_array();
                for (const auto& item : v) {
                    plist_t child = toNode(item, depth + 1);
                    if (!child) {
                        plist_free(array);
                        return nullptr;
                    }
                    plist_array_append_item(array, child);
                }
                return array;
            } else {
                // The remaining alternative is the dictionary; entries are set in the Dictionary's
                // own iteration order.
                plist_t dict = plist_new_dict();
                for (const auto& [key, item] : v) {
                    plist_t child = toNode(item, depth + 1);
                    if (!child) {
                        plist_free(dict);
                        return nullptr;
                    }
                    plist_dict_set_item(dict, key.c_str(), child);
                }
                return dict;
            }
        },
        value.storage);
}

} // namespace

// Empty input and input longer than a uint32 can describe are refused. Only the six-byte "bplist"
// magic picks the binary reader; anything else, including shorter input, goes to parseXml.
std::optional<Value> PropertyList::parse(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    if (bytes.substr(0, 6) != "bplist")
        return parseXml(bytes);
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    // Owned from here on, so the tree is freed once fromNode has copied it into a Value.
    PlistPtr owner(root);
    return fromNode(root, 0);
}

std::optional<std::string> PropertyList::toBinary(const Value& value) {
    plist_t root = toNode(value, 0);
    if (!root)
        return std::nullopt;
    PlistPtr owner(root);
    char* bin = nullptr;
    uint32_t length = 0;
    // A null buffer means serialisation failed. Otherwise the buffer belongs to the library and
    // goes back through plist_to_bin_free after it is copied.
    plist_to_bin(root, &bin, &length);
    if (!bin)
        return std::nullopt;
    std::string out(bin, length);
    plist_to_bin_free(bin);
    return out;
}
