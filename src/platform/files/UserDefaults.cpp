#include "platform/files/UserDefaults.h"

#include "platform/files/FileManager.h"
#include "platform/files/PropertyList.h"

#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

std::mutex standardMutex;
// Raised after every change of any store's values and every swap of the
// standard store.
std::atomic<std::uint64_t> changes{0};
std::shared_ptr<UserDefaults>& standardStore() {
    static std::shared_ptr<UserDefaults> store;
    return store;
}

std::optional<std::int64_t> wholeNumber(const std::string& text) {
    std::string t = text;
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
        t.erase(t.begin());
    if (!t.empty() && t.front() == '+')
        t.erase(t.begin());
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (error != std::errc() || end == t.data())
        return std::nullopt;
    return value;
}

} // namespace

UserDefaults::UserDefaults(std::string path) : filePath(std::move(path)) {
    load();
}

std::string UserDefaults::standardPath() {
    return FileManager::configHomeDirectory() + "/com.pebblewright.Quillmote.plist";
}

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(standardMutex);
    auto& store = standardStore();
    if (!store)
        store = std::make_shared<UserDefaults>(standardPath());
    return *store;
}

void UserDefaults::setStandard(std::shared_ptr<UserDefaults> defaults) {
    std::lock_guard lock(standardMutex);
    standardStore() = std::move(defaults);
    ++changes;
}

std::uint64_t UserDefaults::changeCount() {
    return changes.load();
}

void UserDefaults::load() {
    if (filePath.empty())
        return;
    auto bytes = FileManager::readData(filePath);
    if (!bytes)
        return;
    auto value = PropertyList::parse(*bytes);
    if (value && value->isDictionary())
        stored = *value->asDictionary();
}

void UserDefaults::save(const Value::Dictionary& snapshot) const {
    if (filePath.empty())
        return;
    auto xml = PropertyList::toXml(Value(snapshot));
    if (!xml)
        return;
    // Writers may race; the file lock orders them so the last snapshot taken wins.
    FileManager::writeAtomically(filePath, *xml);
}

void UserDefaults::registerDefaults(const Value::Dictionary& values) {
    std::lock_guard lock(mutex);
    for (const auto& [key, value] : values)
        registered[key] = value;
    ++changes;
}

std::optional<Value> UserDefaults::valueForKey(const std::string& key) const {
    std::lock_guard lock(mutex);
    if (auto it = stored.find(key); it != stored.end())
        return it->second;
    if (auto it = registered.find(key); it != registered.end())
        return it->second;
    return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto value = valueForKey(key);
    if (!value)
        return false;
    if (auto b = value->asBool())
        return *b;
    if (auto i = value->asInteger())
        return *i != 0;
    if (auto d = value->asReal())
        return *d != 0;
    if (auto s = value->asString()) {
        if (*s == "YES" || *s == "yes" || *s == "true" || *s == "TRUE")
            return true;
        auto n = wholeNumber(*s);
        return n && *n != 0;
    }
    return false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto value = valueForKey(key);
    return value ? integerValue(*value) : 0;
}

std::vector<std::pair<std::string, std::int64_t>>
UserDefaults::integersWithPrefix(const std::string& prefix) const {
    Value::Dictionary found;
    {
        std::lock_guard lock(mutex);
        for (const auto* domain : {&stored, &registered})
            for (auto it = domain->lower_bound(prefix);
                 it != domain->end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
                found.emplace(it->first, it->second); // a stored value hides a registered one
    }
    std::vector<std::pair<std::string, std::int64_t>> out;
    out.reserve(found.size());
    for (const auto& [key, value] : found)
        out.emplace_back(key.substr(prefix.size()), integerValue(value));
    return out;
}

std::int64_t UserDefaults::integerValue(const Value& value) {
    if (auto i = value.asInteger())
        return *i;
    if (auto b = value.asBool())
        return *b ? 1 : 0;
    if (auto d = value.asReal()) {
        if (!std::isfinite(*d))
            return 0;
        if (*d >= 9.2e18 || *d <= -9.2e18)
            return *d > 0 ? std::numeric_limits<std::int64_t>::max()
                          : std::numeric_limits<std::int64_t>::min();
        return static_cast<std::int64_t>(*d);
    }
    if (auto s = value.asString())
        return wholeNumber(*s).value_or(0);
    return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto value = valueForKey(key);
    if (!value)
        return 0;
    if (auto d = value->asReal())
        return *d;
    if (auto i = value->asInteger())
        return static_cast<double>(*i);
    if (auto b = value->asBool())
        return *b ? 1 : 0;
    return 0;
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto value = valueForKey(key);
    if (!value)
        return std::nullopt;
    if (auto s = value->asString())
        return *s;
    if (auto i = value->asInteger())
        return std::to_string(*i);
    return std::nullopt;
}

template <typename T> std::optional<T> UserDefaults::typed(const std::string& key) const {
    auto value = valueForKey(key);
    if (!value)
        return std::nullopt;
    if (const T* typedValue = std::get_if<T>(&value->storage))
        return *typedValue;
    return std::nullopt;
}

std::optional<Value::Data> UserDefaults::dataForKey(const std::string& key) const {
    return typed<Value::Data>(key);
}

std::optional<Value::Date> UserDefaults::dateForKey(const std::string& key) const {
    return typed<Value::Date>(key);
}

std::optional<Value::Array> UserDefaults::arrayForKey(const std::string& key) const {
    return typed<Value::Array>(key);
}

std::optional<Value::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    return typed<Value::Dictionary>(key);
}

void UserDefaults::setValue(const std::string& key, const Value& value) {
    setValues({{key, value}});
}

void UserDefaults::setValues(const Value::Dictionary& values) {
    std::vector<std::string> keys;
    {
        // The file lock is taken first and held through the write, so files are
        // written in the order their snapshots were taken.
        std::lock_guard fileLock(fileMutex);
        Value::Dictionary snapshot;
        {
            std::lock_guard lock(mutex);
            for (const auto& [key, value] : values) {
                if (value.isNull())
                    stored.erase(key);
                else
                    stored[key] = value;
                keys.push_back(key);
            }
            snapshot = stored;
            ++changes;
        }
        save(snapshot);
    }
    for (auto& observer : observers.matching(keys))
        observer();
}

UserDefaults::ObserverToken UserDefaults::addObserver(const std::string& key,
                                                      std::function<void()> observer) {
    return observers.add(key, std::move(observer));
}

void UserDefaults::removeObserver(ObserverToken token) {
    observers.remove(token);
}

Value::Dictionary UserDefaults::persistentDomain() const {
    std::lock_guard lock(mutex);
    return stored;
}
