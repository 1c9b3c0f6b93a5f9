#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <variant>

// One record of the cloud store: a type, named fields holding texts or
// assets, and what the store sets at each save (modification date, change tag).
class CloudRecord {
public:
    static constexpr const char* defaultZoneName = "_defaultZone";

    struct ID {
        std::string recordName;
        std::string zoneName = defaultZoneName;
        bool operator==(const ID&) const = default;
    };

    // A field's bytes kept in a file. A fetched asset whose file is missing,
    // or is no regular file, has no file URL.
    class Asset {
    public:
        explicit Asset(std::optional<std::string> fileURL) : url(std::move(fileURL)) {}
        const std::optional<std::string>& fileURL() const { return url; }

    private:
        std::optional<std::string> url;
    };

    using FieldValue = std::variant<std::string, Asset>;
    using Date = std::chrono::system_clock::time_point;

    CloudRecord(std::string recordType, ID recordID)
        : type(std::move(recordType)), id(std::move(recordID)) {}

    const std::string& recordType() const { return type; }
    const ID& recordID() const { return id; }

    // nullptr when the record has no such field.
    const FieldValue* objectForKey(const std::string& key) const;
    void setObject(const std::string& key, FieldValue value) { values[key] = std::move(value); }
    const std::map<std::string, FieldValue>& fields() const { return values; }

    // Set by the store when the record is saved; absent on a record never saved.
    const std::optional<Date>& modificationDate() const { return modified; }
    const std::optional<std::string>& recordChangeTag() const { return changeTag; }

private:
    friend class CloudRecordStore;

    std::string type;
    ID id;
    std::map<std::string, FieldValue> values;
    std::optional<Date> modified;
    std::optional<std::string> changeTag;
};
