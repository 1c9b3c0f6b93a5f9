/*
 * Converts property lists between bytes and the Value tree with libplist. parse() sends bytes
 * without the binary magic to parseXml and checks a binary list's object graph with
 * BinaryLayoutCheck before libplist reads it; fromNode then copies the libplist tree into Values
 * and the tree is freed on return. toBinary goes the other way through toNode and libplist's
 * binary writer. Both conversions count depth from 0 at the root and refuse anything deeper than
 * PropertyList::maxDepth.
 */
#include "platform/files/PropertyList.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// Property-list dates count from 2001-01-01 00:00:00 UTC.
constexpr std::int64_t referenceEpoch = 978307200;

// Deleter that lets PlistPtr free a libplist tree on every return path.
struct PlistFree {
    void operator()(plist_t p) const { plist_free(p); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// Fails, and so fails the whole conversion, for a node deeper than maxDepth, a node type not
// handled here, or any failing child.
std::optional<Value> fromNode(plist_t node, int depth) {
    if (depth > PropertyList::maxDepth)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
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
    case PLIST_STRING: {
        // Read in place: no copy made and freed per string.
        uint64_t length = 0;
        // Copied by length, so an embedded NUL stays in the text; a null pointer gives an empty
        // string.
        const char* s = plist_get_string_ptr(node, &length);
        return Value(s ? std::string(s, length) : std::string());
    }
    case PLIST_KEY: {
        char* s = nullptr;
        plist_get_key_val(node, &s);
        std::string text = s ? s : "";
        // The library's copy of the key is freed once copied into text.
        std::free(s);
        return Value(std::move(text));
    }
    case PLIST_DATA: {
        char* bytes = nullptr;
        uint64_t length = 0;
        plist_get_data_val(node, &bytes, &length);
        // A null buffer gives empty data whatever length reports.
        Value::Data data(bytes, bytes + (bytes ? length : 0));
        std::free(bytes);
        return Value(std::move(data));
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        // sec counts from referenceEpoch, so sec 0 becomes referenceEpoch seconds from Date's
        // epoch, with usec added after.
        auto since = std::chrono::seconds(referenceEpoch + sec) + std::chrono::microseconds(usec);
        return Value(Value::Date(std::chrono::duration_cast<Value::Date::duration>(since)));
    }
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        // A UID comes back as a plain integer, and toNode writes it back as an integer.
        return Value(static_cast<std::int64_t>(u));
    }
    case PLIST_ARRAY: {
        Value::Array array;
        uint32_t count = plist_array_get_size(node);
        array.reserve(count);
        // An iterator, not lookups by index: the library finds an index by
        // walking its list, which would make long arrays quadratic.
        plist_array_iter it = nullptr;
        plist_array_new_iter(node, &it);
        // A null iterator ends the loop at once and an empty array is returned.
        for (uint32_t i = 0; it && i < count; ++i) {
            plist_t child = nullptr;
            plist_array_next_item(node, it, &child);
            auto item = child ? fromNode(child, depth + 1) : std::nullopt;
            // A missing or failing child makes the whole array fail; the iterator is freed first.
            if (!item) {
                std::free(it);
                return std::nullopt;
            }
            array.push_back(std::move(*item));
        }
        std::free(it);
        return Value(std::move(array));
    }
    case PLIST_DICT: {
        Value::Dictionary dict;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        // Without an iterator the dictionary is given back empty.
        if (!it)
            return Value(std::move(dict));
        for (;;) {
            char* key = nullptr;
            plist_t item = nullptr;
            plist_dict_next_item(node, it, &key, &item);
            // A null item marks the end; any key given with it is still freed.
            if (!item) {
                std::free(key);
                break;
            }
            auto value = fromNode(item, depth + 1);
            // A null key becomes the empty name.
            std::string name = key ? key : "";
            std::free(key);
            if (!value) {
                std::free(it);
                return std::nullopt;
            }
            dict.emplace(std::move(name), std::move(*value));
        }
        std::free(it);
        return Value(std::move(dict));
    }
    default:
        return std::nullopt;
    }
}

// nullptr is the failure value: callers free what they built and pass it up, so an empty Value or
// one too deep anywhere in the tree makes toBinary fail.
plist_t toNode(const Value& value, int depth) {
    if (depth > PropertyList::maxDepth)
        return nullptr;
    return std::visit(
        [depth](const auto& v) -> plist_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, bool>) {
                return plist_new_bool(v ? 1 : 0);
            } else if constexpr (std::is_same_v<T, std::int64_t>) {
                // Reinterprets the bits, matching fromNode's reading of PLIST_UINT, so negative
                // integers round trip.
                return plist_new_uint(static_cast<uint64_t>(v));
            } else if constexpr (std::is_same_v<T, double>) {
                return plist_new_real(v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                return plist_new_string(v.c_str());
            } else if constexpr (std::is_same_v<T, Value::Data>) {
                return plist_new_data(reinterpret_cast<const char*>(v.data()), v.size());
            } else if constexpr (std::is_same_v<T, Value::Date>) {
                auto us =
                    std::chrono::duration_cast<std::chrono::microseconds>(v.time_since_epoch()) -
                    std::chrono::seconds(referenceEpoch);
                // Floor, not truncation, keeps the microsecond part in 0 to 999999: an offset of
                // -1.5 s gives sec -2 and usec 500000.
                auto sec = std::chrono::floor<std::chrono::seconds>(us);
                // Seconds beyond int32 are clamped to its range; the microseconds still come from
                // the unclamped second.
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
                        // Freeing the array also frees the children appended so far.
                        plist_free(array);
                        return nullptr;
                    }
                    plist_array_append_item(array, child);
                }
                return array;
            } else {
                // The remaining alternative, the dictionary.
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

// libplist walks a binary property list recursively and checks for cycles in
// time that grows with the depth, so a hostile file of deeply nested
// containers would exhaust the stack. This walks the object graph first,
// without recursion and visiting each object once, and refuses a layout that
// is inconsistent, cyclic or nested deeper than maxDepth.
class BinaryLayoutCheck {
public:
    explicit BinaryLayoutCheck(std::string_view file) : bytes(file) {}

    // Reads the 32-byte trailer the format ends with: offset and reference sizes, object count,
    // top object and offset-table start, all big-endian. Then walks the graph depth first on an
    // explicit stack, so deep nesting costs heap, not native stack.
    bool acceptable(int maxDepth) {
        // The 8-byte header and the trailer at least.
        if (bytes.size() < 8 + 32)
            return false;
        std::size_t trailer = bytes.size() - 32;
        offsetSize = byte(trailer + 6);
        refSize = byte(trailer + 7);
        std::uint64_t count = number(trailer + 8, 8);
        std::uint64_t top = number(trailer + 16, 8);
        std::uint64_t table = number(trailer + 24, 8);
        // The table must lie between the header and the trailer and hold count offsets, with a
        // division in place of a product that could overflow. E.g. trailer at 100, table at 80 and
        // 2-byte offsets allow at most 10 objects.
        if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 ||
            top >= count || table < 8 || table > trailer || count > (trailer - table) / offsetSize)
            return false;
        objectCount = count;
        tableOffset = table;

        // Height of each object once known; 0 while unknown; a mark while on the path.
        constexpr int onPath = -1;
        // Once finished an object's height is positive and it is never entered again, so the walk
        // is linear in the references.
        std::vector<int> height(count, 0);
        struct Frame {
            std::uint64_t object;
            std::uint64_t refs; // offset of the first reference
            std::uint64_t refCount;
            std::uint64_t next;
            int tallest;
        };
        std::vector<Frame> path;
        // False when the object's data is bad or the path would hold more than maxDepth + 1
        // objects, since fromNode counts the root as depth 0.
        auto enter = [&](std::uint64_t object) -> bool {
            std::uint64_t refs = 0, refCount = 0;
            if (!references(object, refs, refCount))
                return false;
            height[object] = onPath;
            path.push_back(Frame{object, refs, refCount, 0, 0});
            return static_cast<int>(path.size()) <= maxDepth + 1;
        };
        if (!enter(top))
            return false;
        while (!path.empty()) {
            Frame& frame = path.back();
            // All references seen: a leaf gets height 1, any other object one more than its
            // tallest child, and its parent takes that into its own tallest.
            if (frame.next == frame.refCount) {
                height[frame.object] = frame.tallest + 1;
                int done = height[frame.object];
                path.pop_back();
                if (!path.empty())
                    path.back().tallest = std::max(path.back().tallest, done);
                continue;
            }
            std::uint64_t child = number(frame.refs + frame.next * refSize, refSize);
            // Advanced before enter(), whose push_back may move the stack and leave frame
            // dangling.
            ++frame.next;
            // An index out of range, or an object already on the path, which would make a cycle.
            if (child >= count || height[child] == onPath)
                return false;
            if (height[child] > 0) {
                frame.tallest = std::max(frame.tallest, height[child]);
                // A shared object is not walked again, yet its height under this path must fit:
                // with maxDepth 2, a path of 2 and a child of height 2 make 4 levels, over the
                // limit of 3.
                if (static_cast<int>(path.size()) + height[child] > maxDepth + 1)
                    return false;
                continue;
            }
            if (!enter(child))
                return false;
        }
        return true;
    }

private:
    unsigned byte(std::uint64_t at) const { return static_cast<unsigned char>(bytes[at]); }

    // A big-endian unsigned number of size bytes; callers keep at + size inside the data.
    std::uint64_t number(std::uint64_t at, unsigned size) const {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < size; ++i)
            value = (value << 8) | byte(at + i);
        return value;
    }

    // Where an object's references lie and how many there are; none for an
    // object that holds no others. False when the object lies outside the data,
    // or is a string with a NUL character, which libplist asserts against.
    bool references(std::uint64_t object, std::uint64_t& refs, std::uint64_t& refCount) const {
        // Object data must lie after the header and before the offset table.
        std::uint64_t offset = number(tableOffset + object * offsetSize, offsetSize);
        if (offset < 8 || offset >= tableOffset)
            return false;
        unsigned marker = byte(offset);
        unsigned kind = marker >> 4;
        refCount = 0;
        // Arrays (0xA), sets (0xC) and dictionaries (0xD) refer to other
        // objects; ASCII (0x5) and UTF-16 (0x6) strings are checked for NULs.
        if (kind != 0xA && kind != 0xC && kind != 0xD && kind != 0x5 && kind != 0x6)
            return true;
        // The low nibble is the length, or 0xF when an integer object with the length follows:
        // high nibble 1, low nibble the log2 of its byte size.
        std::uint64_t length = marker & 0x0F;
        std::uint64_t at = offset + 1;
        if (length == 0x0F) {
            if (at >= tableOffset || (byte(at) >> 4) != 0x1)
                return false;
            unsigned size = 1u << (byte(at) & 0x0F);
            // A low nibble of 4 would mean 16 bytes, more than a 64-bit length holds.
            if (size > 8 || at + 1 + size > tableOffset)
                return false;
            length = number(at + 1, size);
            at += 1 + size;
        }
        if (kind == 0x5 || kind == 0x6) {
            // Lengths count units, one byte for ASCII and two for UTF-16; one too long for the
            // data is refused before the scan.
            std::uint64_t unit = kind == 0x5 ? 1 : 2;
            if (length > (tableOffset - at) / unit)
                return false;
            for (std::uint64_t i = 0; i < length; ++i)
                if (number(at + i * unit, static_cast<unsigned>(unit)) == 0)
                    return false;
            return true;
        }
        // Two references per dictionary entry: 3 entries with 2-byte references take 6 references
        // and 12 bytes.
        std::uint64_t perEntry = kind == 0xD ? 2 : 1;
        if (length > (tableOffset - at) / (perEntry * refSize))
            return false;
        refs = at;
        // A dictionary's keys are strings; its values follow the keys.
        refCount = length * perEntry;
        return true;
    }

    std::string_view bytes;
    unsigned offsetSize = 0;
    unsigned refSize = 0;
    std::uint64_t objectCount = 0;
    std::uint64_t tableOffset = 0;
};

} // namespace

// libplist takes a 32-bit length, so empty data and data beyond that range are refused first.
std::optional<Value> PropertyList::parse(std::string_view bytes) {
    if (bytes.empty() || bytes.size() > std::numeric_limits<uint32_t>::max())
        return std::nullopt;
    if (bytes.substr(0, 6) != "bplist")
        return parseXml(bytes);
    // Checked first so that libplist's recursive walk only sees layouts that are acyclic and
    // within maxDepth.
    if (!BinaryLayoutCheck(bytes).acceptable(maxDepth))
        return std::nullopt;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return std::nullopt;
    // owner frees libplist's tree when parse returns; fromNode has copied everything out by then.
    PlistPtr owner(root);
    return fromNode(root, 0);
}

// damaged is set when any XML entry was skipped, or when the data gives nothing or no dictionary.
std::optional<Value::Dictionary> PropertyList::parseReadableEntries(std::string_view bytes,
                                                                    bool& damaged) {
    damaged = false;
    std::optional<Value> value;
    // Binary data and data too large for libplist go through parse(), which counts no skipped
    // entries and refuses the too large.
    if (bytes.substr(0, 6) == "bplist" || bytes.size() > std::numeric_limits<uint32_t>::max()) {
        value = parse(bytes);
    } else {
        int skipped = 0;
        value = parseXml(bytes, &skipped);
        damaged = skipped > 0;
    }
    if (!value || !value->isDictionary()) {
        damaged = true;
        return std::nullopt;
    }
    return *value->asDictionary();
}

// Fails when toNode fails or libplist gives no output; the output is freed with libplist's own
// call once copied.
std::optional<std::string> PropertyList::toBinary(const Value& value) {
    plist_t root = toNode(value, 0);
    if (!root)
        return std::nullopt;
    PlistPtr owner(root);
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(root, &bin, &length);
    if (!bin)
        return std::nullopt;
    std::string out(bin, length);
    plist_to_bin_free(bin);
    return out;
}
