#pragma once

#include "platform/files/Value.h"
#include "platform/runtime/ObserverList.h"

#include <cstddef>
#include <cstdint>
#include <deque>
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
// setter returns, so a killed process loses nothing. Safe from any thread and
// from several processes: each write re-reads the file under a file lock and
// changes only the keys it sets, so another process's keys are kept.
//
// The file is outside input. Entries that do not read are left out and the
// rest kept; such a file is kept aside (renamed with the date) before it is
// replaced. A link is written through to its target. Anything but a regular
// file is neither read (never waited on) nor replaced. A write that fails is
// reported on standard error, once.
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

    // Which keys were set since a reader last looked, so that something made
    // from many values can follow a change of one without reading them all.
    // position is where the reader stands in this store's changes; it is
    // moved to the end. The keys that start with prefix (repeats possible),
    // or nullopt when the reader must read everything again: its position is
    // not this store's or too old, or values changed in ways not told key
    // by key (another process's file, the registration domain).
    struct ChangePosition {
        std::uint64_t store = 0;
        std::uint64_t index = 0;
    };
    std::optional<std::vector<std::string>> keysChangedSince(ChangePosition& position,
                                                             const std::string& prefix) const;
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

    // The settings file is read up to this size.
    static constexpr std::size_t maxFileBytes = std::size_t(16) << 20;

private:
    // Unchanged: the file holds the bytes this store last read or wrote.
    enum class FileState { Missing, Read, Unchanged, Damaged, Refused };
    static std::int64_t integerValue(const Value& value);
    void load();
    // The entries of the file at target that read; its bytes go to bytes.
    // When they equal known, nothing is parsed and out is left as it is.
    static FileState readFile(const std::string& target, Value::Dictionary& out, std::string& bytes,
                              const std::string& known);
    // Applies values to the file and to the stored copy; false (and reported)
    // when the file could not be written.
    void writeThrough(const Value::Dictionary& values);
    void reportWriteFailure(const std::string& reason);
    template <typename T> std::optional<T> typed(const std::string& key) const;
    // Under mutex: the keys of values just set, or that every reader must
    // read everything again.
    void journalKeys(const Value::Dictionary& values);
    void forgetJournal();

    std::string filePath;
    mutable std::mutex mutex;
    mutable std::mutex fileMutex;
    Value::Dictionary stored;
    Value::Dictionary registered;
    bool writeFailureReported = false; // guarded by fileMutex
    // The file's bytes as this store last read or wrote them (guarded by
    // fileMutex): a write that finds them unchanged skips parsing the file.
    std::string knownBytes;
    ObserverList observers;

    // The last keys set (under mutex): positions journalEnd - journal.size()
    // up to journalEnd; positions below journalFloor are not known key by key.
    const std::uint64_t storeIdentity;
    std::deque<std::string> journal;
    std::uint64_t journalEnd = 0;
    std::uint64_t journalFloor = 0;
    static constexpr std::size_t journalLimit = 4096;
};
