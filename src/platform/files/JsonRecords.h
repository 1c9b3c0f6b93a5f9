#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A tree of records in a JSON document, read front to back in one pass with
// no parsed copy of the whole document: a large file costs its bytes and
// little more. A record is an object kept with the string members asked for
// and the records in the array of its nested member, in order (elements that
// are no objects are left out). The top records are the object members of
// one member of the document's object. Where a member name repeats in an
// object, its first value counts. Views stay valid while the records live.
class JsonRecords {
public:
    struct Shape {
        // The member of the document's object whose object members are the top records.
        std::string top;
        // The string members kept of each record (fewer than 64).
        std::vector<std::string> strings;
        // The member whose array holds a record's child records.
        std::string nested;
    };

    // Nothing for a document that is no JSON, whose top value is no object,
    // that nests deeper than the parser takes, or has no top member of the
    // shape's name holding an object.
    static std::optional<JsonRecords> parse(std::string_view bytes, const Shape& shape);
    // The same for a file; nothing also for one that cannot be read (see FileBuffer).
    static std::optional<JsonRecords> readFile(const std::string& path, std::size_t maxBytes,
                                               const Shape& shape);

    JsonRecords(JsonRecords&&) noexcept;
    JsonRecords& operator=(JsonRecords&&) noexcept;
    ~JsonRecords();

    // The top record of that member name, if there is one.
    std::optional<std::uint32_t> top(std::string_view name) const;
    std::span<const std::uint32_t> children(std::uint32_t record) const;
    std::size_t recordCount() const;
    // The record's string member asked for at that place in the shape's
    // strings; nothing when it is missing or no string.
    std::optional<std::string_view> string(std::uint32_t record, std::size_t which) const;

    // Keeps the bytes the views point into alive for as long as the holder.
    std::shared_ptr<const void> keepAlive() const { return state; }

    // What a reading keeps: the bytes, the parser and the records.
    struct State;

private:
    explicit JsonRecords(std::shared_ptr<State> parsed);
    static std::optional<JsonRecords> build(std::shared_ptr<State> state, std::string_view bytes,
                                            std::size_t capacity, const Shape& shape);
    std::shared_ptr<State> state;
};
