/*
 * Keeps key–value settings backed by a property-list file. Reads look in stored first and then in
 * registered. Every set goes through writeThrough, which re-reads the file under a lock shared
 * with other processes, applies the change to what it found, and writes the whole dictionary back.
 * A process-wide counter and a per-store journal of changed keys let readers tell what changed,
 * and keysChangedSince hands out positions in that journal. One shared store is made lazily by
 * standard() and can be swapped with setStandard.
 */
#include "platform/files/UserDefaults.h"

#include "platform/files/FileLock.h"
#include "platform/files/FileManager.h"
#include "platform/files/PropertyList.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <limits>

namespace {

// Guards making and swapping the shared store in standardStore.
std::mutex standardMutex;
// Raised after every change of any store's values and every swap of the
// standard store.
std::atomic<std::uint64_t> changes{0};
// Tells stores apart for readers of their change journals (an address
// can be used again by a later store).
std::atomic<std::uint64_t> storesMade{0};

// How long a write waits for another process's write (each takes an fsync or
// two). Past it the write goes on unlocked rather than hang the caller; its
// re-read still keeps all but a racing write's keys.
constexpr std::chrono::seconds lockWait{5};
std::shared_ptr<UserDefaults>& standardStore() {
    static std::shared_ptr<UserDefaults> store;
    return store;
}

// Skips leading spaces, tabs and one '+', which from_chars does not accept. Text after the digits
// is ignored, so " +12abc" gives 12. Empty text, no digits, or a number beyond int64 give nullopt.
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

// Each store gets its own number from the shared counter, and its file is read at once. An empty
// path makes a store that lives only in memory.
UserDefaults::UserDefaults(std::string path)
    : filePath(std::move(path)), storeIdentity(++storesMade) {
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
    Value::Dictionary entries;
    std::string bytes;
    // A damaged file gives its readable entries but not knownBytes. So the next write does not
    // take it as unchanged, and it sets the file aside before replacing it. A missing or refused
    // file leaves stored as it was.
    FileState state = readFile(FileManager::linkTarget(filePath), entries, bytes, knownBytes);
    if (state == FileState::Read || state == FileState::Damaged)
        stored = std::move(entries);
    if (state == FileState::Read)
        knownBytes = std::move(bytes);
}

UserDefaults::FileState UserDefaults::readFile(const std::string& target, Value::Dictionary& out,
                                               std::string& bytes, const std::string& known) {
    // The error numbers decide the state: a missing file means nothing is stored yet; a directory,
    // a link loop or a bad path component is refused; any other failure, including a file over
    // maxFileBytes, counts as damaged.
    switch (FileManager::readRegularFile(target, bytes, maxFileBytes)) {
    case 0:
        break;
    case ENOENT:
        return FileState::Missing;
    case EISDIR:
    case ELOOP:
    case ENOTDIR:
        return FileState::Refused;
    default:
        return FileState::Damaged; // too large, or unreadable
    }
    // Bytes equal to the last ones read or written are not parsed again, and out is left
    // untouched.
    if (!known.empty() && bytes == known)
        return FileState::Unchanged;
    out.clear();
    // An empty file reads as an empty dictionary rather than as damaged.
    if (bytes.empty())
        return FileState::Read;
    bool damaged = false;
    if (auto entries = PropertyList::parseReadableEntries(bytes, damaged))
        out = std::move(*entries);
    return damaged ? FileState::Damaged : FileState::Read;
}

// Only the first failure of a store is printed; later ones are silent.
void UserDefaults::reportWriteFailure(const std::string& reason) {
    if (writeFailureReported)
        return;
    writeFailureReported = true;
    std::cerr << "Settings could not be saved to \"" << filePath << "\": " << reason << '\n'
              << std::flush;
}

void UserDefaults::writeThrough(const Value::Dictionary& values) {
    // A null value removes its key rather than storing a null.
    auto apply = [&values](Value::Dictionary& to) {
        for (const auto& [key, value] : values) {
            if (value.isNull())
                to.erase(key);
            else
                to[key] = value;
        }
    };
    if (filePath.empty()) {
        std::lock_guard lock(mutex);
        apply(stored);
        journalKeys(values);
        ++changes;
        return;
    }
    // A link is the user's choice of where the file lives: write its target.
    std::string target = FileManager::linkTarget(filePath);
    // The lock file sits next to the target. Reading and writing under it keeps keys that another
    // process wrote since this store last read the file.
    FileLock fileLock(target + ".lock", lockWait);
    Value::Dictionary onDisk;
    std::string bytes;
    FileState state = readFile(target, onDisk, bytes, knownBytes);
    Value::Dictionary snapshot;
    {
        std::lock_guard lock(mutex);
        if (state == FileState::Read || state == FileState::Damaged) {
            // The store now holds values this journal never saw, so older positions are cut off.
            // When the file is unchanged or missing, the values in memory stand and are written as
            // they are.
            stored = std::move(onDisk); // another process's keys, as they stand now
            forgetJournal();
        }
        apply(stored);
        journalKeys(values);
        snapshot = stored;
        ++changes;
    }
    // The change is already in memory and seen by readers; only the file is left alone.
    if (state == FileState::Refused) {
        reportWriteFailure("it is not a regular file");
        return;
    }
    if (state == FileState::Damaged) {
        // Keep what could not be read before the file is replaced.
        std::time_t now = std::time(nullptr);
        char date[32];
        // The damaged file is renamed with a local timestamp. When that name is taken, the
        // suffixes -2, -3 and so on are tried until one is free.
        std::strftime(date, sizeof date, "%Y%m%d-%H%M%S", std::localtime(&now));
        std::string aside = target + ".unreadable-" + date;
        for (int n = 2; FileManager::fileExists(aside); ++n)
            aside = target + ".unreadable-" + date + "-" + std::to_string(n);
        // If the damaged file cannot be kept aside, nothing is written over it.
        if (std::rename(target.c_str(), aside.c_str()) != 0) {
            reportWriteFailure(std::string("the unreadable file could not be kept aside: ") +
                               std::strerror(errno));
            return;
        }
    }
    // The XML form, which people read and edit; a text that XML cannot hold
    // (a control character in a title) is kept exactly by the binary form,
    // which the reader takes as well.
    auto xml = PropertyList::toXml(Value(snapshot));
    if (!xml) {
        xml = PropertyList::toBinary(Value(snapshot));
        // The binary form cuts a text at U+0000 and cannot hold bytes that
        // are no UTF-8: such a text is not stored changed, nothing is.
        if (xml && PropertyList::parse(*xml) != Value(snapshot)) {
            reportWriteFailure("a text holds a character that a property list cannot keep");
            return;
        }
    }
    if (!xml) {
        reportWriteFailure("a value cannot be stored in a property list");
        return;
    }
    // knownBytes follows only a successful write, so the next read of the same bytes comes back
    // Unchanged.
    if (FileManager::writeAtomically(target, *xml))
        knownBytes = std::move(*xml);
    else
        reportWriteFailure(std::strerror(errno));
}

void UserDefaults::registerDefaults(const Value::Dictionary& values) {
    std::lock_guard lock(mutex);
    for (const auto& [key, value] : values)
        registered[key] = value;
    // Registered values may change what keys read without the journal listing them, so every
    // earlier position is cut off.
    forgetJournal();
    ++changes;
}

// journalEnd counts every key ever journaled, and a key set twice is counted twice. Only the last
// journalLimit keys are kept, and journalFloor is the oldest position still answerable: with
// journalEnd 10 and 4 keys kept, the floor is 6.
void UserDefaults::journalKeys(const Value::Dictionary& values) {
    for (const auto& entry : values) {
        journal.push_back(entry.first);
        ++journalEnd;
    }
    while (journal.size() > journalLimit)
        journal.pop_front();
    journalFloor = std::max(journalFloor, journalEnd - journal.size());
}

// journalEnd moves past every earlier position, and the floor is set to it. So an old position is
// unknown, while one taken from now on is valid.
void UserDefaults::forgetJournal() {
    journal.clear();
    journalFloor = ++journalEnd;
}

std::optional<std::vector<std::string>>
UserDefaults::keysChangedSince(ChangePosition& position, const std::string& prefix) const {
    std::lock_guard lock(mutex);
    // A position is usable only when it comes from this same store and lies between the floor and
    // the end.
    const bool known = position.store == storeIdentity && position.index >= journalFloor &&
                       position.index <= journalEnd;
    const std::uint64_t from = position.index;
    // The caller's position moves to the current end even when this returns nullopt, which tells
    // the caller to read everything again.
    position = {storeIdentity, journalEnd};
    if (!known)
        return std::nullopt;
    std::vector<std::string> keys;
    const std::uint64_t first = journalEnd - journal.size();
    // Starts at the caller's offset into the kept keys. With end 10, 4 keys kept and a position of
    // 8, it starts at the third kept key. Keys may repeat.
    for (auto it = journal.begin() + static_cast<std::ptrdiff_t>(from - first); it != journal.end();
         ++it)
        if (it->compare(0, prefix.size(), prefix) == 0)
            keys.push_back(*it);
    return keys;
}

std::optional<Value> UserDefaults::valueForKey(const std::string& key) const {
    std::lock_guard lock(mutex);
    // A stored value hides a registered one for the same key.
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
    // "YES", "true" and "1" read as true; "no", "0" and "abc" read as false, because only the
    // listed words or a nonzero whole number count.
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

// Returns the keys that start with prefix, with the prefix cut off, in key order.
std::vector<std::pair<std::string, std::int64_t>>
UserDefaults::integersWithPrefix(const std::string& prefix) const {
    // One merge of the two sorted ranges, a stored value hiding a registered
    // one: the use counts are read at every start page build after an open.
    std::vector<std::pair<std::string, std::int64_t>> out;
    std::lock_guard lock(mutex);
    auto inRange = [&](const Value::Dictionary& domain, Value::Dictionary::const_iterator it) {
        return it != domain.end() && it->first.compare(0, prefix.size(), prefix) == 0;
    };
    auto s = stored.lower_bound(prefix);
    auto r = registered.lower_bound(prefix);
    while (inRange(stored, s) || inRange(registered, r)) {
        const bool takeStored =
            inRange(stored, s) && (!inRange(registered, r) || s->first <= r->first);
        auto& it = takeStored ? s : r;
        if (takeStored && inRange(registered, r) && r->first == s->first)
            ++r;
        out.emplace_back(it->first.substr(prefix.size()), integerValue(it->second));
        ++it;
    }
    return out;
}

// Reals are cut toward zero, so 2.9 gives 2 and -2.9 gives -2. At or beyond ±9.2e18, just inside
// the int64 range, they give the limit, and NaN or infinity gives 0.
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

// Integers are turned into their decimal text, while reals, bools and other kinds give nullopt.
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

// Returns the value only when it holds exactly T, with no conversion between kinds.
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

// Observers run after the write, and outside fileMutex.
void UserDefaults::setValues(const Value::Dictionary& values) {
    {
        // Held through the write, so this process's files are written in the
        // order of its changes.
        std::lock_guard fileLock(fileMutex);
        writeThrough(values);
    }
    std::vector<std::string> keys;
    for (const auto& [key, value] : values)
        keys.push_back(key);
    // Observers are chosen by the keys that were set, whether or not their values actually
    // changed.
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

// A copy of the stored values only; registered defaults are not included.
Value::Dictionary UserDefaults::persistentDomain() const {
    std::lock_guard lock(mutex);
    return stored;
}
