#pragma once

#include "platform/files/Value.h"
#include "platform/runtime/ObserverList.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The settings store: typed values under text keys, a registration domain that
// answers for absent keys, observers of a key, persisted as an XML property
// list. Every change is written through to the file (atomically) before the
// setter returns, so a killed process loses nothing. Safe from any thread.
class UserDefaults {
public:
    // A store persisted at path; an empty path keeps it in memory only.
    explicit UserDefaults(std::string path);

    // The process's store at $XDG_CONFIG_HOME/com.pebblewright.Quillmote.plist,
    // made on first use.
    static UserDefaults& standard();
    // Replaces the process's store (a second machine in tests, a fresh home).
    static void setStandard(std::shared_ptr<UserDefaults> defaults);
    static std::string standardPath();
    // A number that changes whenever a value of any store changes or the
    // standard store is replaced: a cheap test, from any thread, of whether
    // something made from the settings may be out of date.
    static std::uint64_t changeCount();

    const std::string& path() const { return filePath; }

    void registerDefaults(const Value::Dictionary& values);

    // The stored value, else the registered one, else nullopt.
    std::optional<Value> valueForKey(const std::string& key) const;
    // false when absent; integers and reals count as true when non-zero.
    bool boolForKey(const std::string& key) const;
    // 0 when absent or not a number; reals are truncated, booleans give 0 or 1,
    // texts that hold a whole number give that number.
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    // Every key that starts with prefix (stored or registered), as the rest of
    // the key and what integerForKey answers for it; one lock for all of them.
    std::vector<std::pair<std::string, std::int64_t>>
    integersWithPrefix(const std::string& prefix) const;
    // Texts; numbers are given as their decimal text.
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Value::Data> dataForKey(const std::string& key) const;
    std::optional<Value::Date> dateForKey(const std::string& key) const;
    std::optional<Value::Array> arrayForKey(const std::string& key) const;
    std::optional<Value::Dictionary> dictionaryForKey(const std::string& key) const;

    // Stores a value; a null value removes the key.
    void setValue(const std::string& key, const Value& value);
    void setBool(const std::string& key, bool value) { setValue(key, Value(value)); }
    void setInteger(const std::string& key, std::int64_t value) { setValue(key, Value(value)); }
    void setString(const std::string& key, const std::string& value) {
        setValue(key, Value(value));
    }
    void removeObject(const std::string& key) { setValue(key, Value()); }
    // Stores many values with one write to the file.
    void setValues(const Value::Dictionary& values);
    // Writes are already synchronous; kept so callers can state the intent.
    void synchronize() {}

    using ObserverToken = ObserverList::Token;
    // Calls the observer, on the changing thread, after each set or removal of key.
    ObserverToken addObserver(const std::string& key, std::function<void()> observer);
    void removeObserver(ObserverToken token);

    // The stored values (not the registered ones).
    Value::Dictionary persistentDomain() const;

private:
    static std::int64_t integerValue(const Value& value);
    void load();
    void save(const Value::Dictionary& snapshot) const;
    template <typename T> std::optional<T> typed(const std::string& key) const;

    std::string filePath;
    mutable std::mutex mutex;
    mutable std::mutex fileMutex;
    Value::Dictionary stored;
    Value::Dictionary registered;
    ObserverList observers;
};
