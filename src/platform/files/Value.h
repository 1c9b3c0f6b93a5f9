/*
 * Holds one property-list value as a variant whose alternative is its type; a default-made value
 * is null. The constructors choose the alternative, the is tests say which one is held, and the as
 * views read it in place. Arrays and dictionaries nest values, and a dictionary keeps its keys
 * sorted and unique, being a std::map.
 */
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// A property-list value: what the settings store keeps and what property-list
// files hold. Integers and reals are kept apart, as the file formats do.
class Value {
public:
    using Data = std::vector<unsigned char>;
    using Date = std::chrono::system_clock::time_point;
    using Array = std::vector<Value>;
    using Dictionary = std::map<std::string, Value>;
    using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, Data,
                                 Date, Array, Dictionary>;

    // Holds the monostate alternative, which isNull reports.
    Value() = default;
    Value(bool b) : storage(b) {}
    // Without this, a plain int literal would be ambiguous among the bool, int64 and double
    // constructors; it is widened instead, so Value(3) holds an integer.
    Value(int i) : storage(std::int64_t{i}) {}
    Value(std::int64_t i) : storage(i) {}
    Value(double d) : storage(d) {}
    // Without this, a string literal would convert to bool, a standard conversion that beats the
    // user-defined one to std::string, so Value("x") would hold true.
    Value(const char* s) : storage(std::string(s)) {}
    Value(std::string s) : storage(std::move(s)) {}
    Value(Data d) : storage(std::move(d)) {}
    Value(Date d) : storage(d) {}
    Value(Array a) : storage(std::move(a)) {}
    Value(Dictionary d) : storage(std::move(d)) {}

    bool isNull() const { return std::holds_alternative<std::monostate>(storage); }
    bool isBool() const { return std::holds_alternative<bool>(storage); }
    bool isInteger() const { return std::holds_alternative<std::int64_t>(storage); }
    bool isReal() const { return std::holds_alternative<double>(storage); }
    bool isString() const { return std::holds_alternative<std::string>(storage); }
    bool isData() const { return std::holds_alternative<Data>(storage); }
    bool isDate() const { return std::holds_alternative<Date>(storage); }
    bool isArray() const { return std::holds_alternative<Array>(storage); }
    bool isDictionary() const { return std::holds_alternative<Dictionary>(storage); }

    // Typed views; nullptr when the value holds another type.
    const bool* asBool() const { return std::get_if<bool>(&storage); }
    const std::int64_t* asInteger() const { return std::get_if<std::int64_t>(&storage); }
    const double* asReal() const { return std::get_if<double>(&storage); }
    const std::string* asString() const { return std::get_if<std::string>(&storage); }
    const Data* asData() const { return std::get_if<Data>(&storage); }
    const Date* asDate() const { return std::get_if<Date>(&storage); }
    const Array* asArray() const { return std::get_if<Array>(&storage); }
    const Dictionary* asDictionary() const { return std::get_if<Dictionary>(&storage); }

    // Dictionary lookup; nullptr when this is no dictionary or the key is absent.
    const Value* find(const std::string& key) const;

    // Compares the alternative first, then the content, recursively through arrays and
    // dictionaries: integer 1, real 1.0 and true are all unequal.
    bool operator==(const Value& other) const = default;

    Storage storage;
};
