#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A read-only JSON document and views into it. Values are small handles into
// the parsed document: they stay valid as long as the document lives.
class Json {
public:
    class Object;

    class Value {
    public:
        // The null value: what a lookup gives for a missing member.
        Value() = default;

        bool isNull() const;
        // The member of that name; null when the member is missing or this is no object.
        Value operator[](std::string_view name) const;
        // This value as an object; nullopt for any other kind.
        std::optional<Object> object() const;
        // This value as an object; an empty object for any other kind.
        Object objectOrEmpty() const;
        // The elements of an array, in order; nullopt for any other kind.
        std::optional<std::vector<Value>> array() const;
        // The text of a string; nullopt for any other kind (numbers are not converted).
        std::optional<std::string_view> string() const;

    private:
        friend class Json;
        friend class Object;
        // Wraps a parsed element given by address.
        static Value wrap(const void* element);
        // The parsed element, held as its raw handle so this header stays light.
        alignas(8) unsigned char handle[16] = {};
        bool present = false;
    };

    class Object {
    public:
        Object() = default;
        bool contains(std::string_view name) const;
        // The member of that name; null when missing.
        Value operator[](std::string_view name) const;
        bool empty() const { return !value.present; }

    private:
        friend class Value;
        Value value;
    };

    // Parses JSON bytes; nullopt when they are not one well-formed JSON value.
    static std::optional<Json> parse(std::string_view bytes);
    // Reads the whole file at path and parses its bytes; nullopt when the file
    // cannot be read (anything but a regular file, or one over maxBytes, is
    // refused without blocking) or its bytes are no JSON. Large files are read into
    // memory backed by huge pages, which spares most of the cost of touching
    // fresh memory page by page.
    static std::optional<Json> parseFile(const std::string& path, std::size_t maxBytes = SIZE_MAX);

    Json(Json&&) noexcept;
    Json& operator=(Json&&) noexcept;
    ~Json();

    Value root() const;

private:
    struct Document;
    explicit Json(std::unique_ptr<Document> parsed);
    std::unique_ptr<Document> document;
};
