/*
 * Keeps each record as a folder at account/container/zone/record name, holding record.json and
 * asset files named by UUIDs. fetch walks the folders without following links, parses the JSON,
 * and checks each asset against the length and SHA-256 digest recorded for it. When an asset is
 * missing, fetch rereads the record file in case a concurrent save replaced it. save reads the
 * assets first, makes the folders, locks the record, and compares change tags. It then writes new
 * asset files and the record file, and removes replaced assets and old orphans. parseRecordFile
 * and recordFileText convert between the stored form and JSON.
 */
#include "platform/cloud/CloudRecordStore.h"

#include "platform/files/FileLock.h"
#include "platform/files/FileManager.h"
#include "platform/text/Digest.h"
#include "platform/text/Uuid.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* recordFileName = "record.json";
constexpr const char* lockFileName = ".lock";
constexpr const char* assetExtension = ".asset";
// Assets that no record names are left this long, since a save on another
// machine may have written its asset and not yet its record file.
constexpr auto orphanAssetAge = std::chrono::minutes(10);
// Dates beyond this do not fit the clock's nanosecond time points.
constexpr long long maxMilliseconds = 9'000'000'000'000LL;

CloudError storageError(const std::string& what, int error) {
    return {CloudError::Code::StorageFailure, what + ": " + std::strerror(error)};
}

// Writes the digest as lowercase hex, two characters per byte with the high nibble first: 64
// characters for SHA-256. This is exactly the form isSha256Hex accepts.
std::string sha256Hex(std::string_view bytes) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (auto b : Digest::sha256(bytes)) {
        out += hex[b >> 4];
        out += hex[b & 0x0F];
    }
    return out;
}

bool isSha256Hex(const std::string& text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// Whether the asset file is complete: a regular file, not a link, within the
// bound and, when the record names them, of the named length and digest.
bool assetPresent(const std::string& path, const CloudRecordStore::AssetCheck* check) {
    // Without a check, as for record files written before checks were stored, only the type and
    // size are tested. lstat is used, so a link fails instead of being followed.
    if (!check) {
        struct stat st {};
        return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
               static_cast<std::size_t>(st.st_size) <= CloudRecordStore::maxAssetBytes;
    }
    std::string bytes;
    // With a check, the whole file is read up to the asset bound, and its length and digest must
    // match exactly.
    if (FileManager::readRegularFile(path, bytes, CloudRecordStore::maxAssetBytes, false) != 0)
        return false;
    return static_cast<long long>(bytes.size()) == check->length &&
           sha256Hex(bytes) == check->sha256;
}

// Names this store gives asset files: a UUID's letters, digits and dashes
// plus the extension. Anything else in a record file is refused, so a damaged
// or hostile record cannot point outside its folder.
bool isAssetFileName(const std::string& name) {
    std::string_view ext = assetExtension;
    // The name must be longer than the extension and at most 100 characters: "a.asset" passes,
    // ".asset" alone fails.
    if (name.size() <= ext.size() || name.size() > 100 ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return false;
    // Every character before the extension must be a letter, digit or dash. No slash or dot can
    // get into the name, so it cannot leave the folder.
    for (std::size_t i = 0; i < name.size() - ext.size(); ++i) {
        char c = name[i];
        bool ok =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// 0 when path is a folder itself, not a link to one: a link placed in the
// cloud folder could lead reads and writes anywhere. ELOOP for a link,
// ENOTDIR for anything else, or the errno of lstat.
int checkFolder(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return errno;
    if (S_ISLNK(st.st_mode))
        return ELOOP;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Makes the folder (one level; the parent must exist). An existing folder is fine.
int makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0)
        return 0;
    // An existing entry is accepted only if it is a real folder. A link in its place gives ELOOP.
    if (errno == EEXIST)
        return checkFolder(path);
    return errno;
}

// The count is taken as milliseconds since the system clock's epoch and converted to the clock's
// own duration. Callers keep it between 0 and maxMilliseconds.
CloudRecord::Date dateOf(long long milliseconds) {
    return CloudRecord::Date(std::chrono::duration_cast<CloudRecord::Date::duration>(
        std::chrono::milliseconds(milliseconds)));
}

} // namespace

CloudRecordStore::CloudRecordStore(std::string accountDirectory, std::string containerIdentifier)
    : account(std::move(accountDirectory)), container(std::move(containerIdentifier)) {}

bool CloudRecordStore::accountAvailable() const {
    return FileManager::isDirectory(account);
}

// Percent-escapes every byte except letters, digits, underscore, dash, and a dot that is not
// first. So "a/b" becomes "a%2Fb" and ".." becomes "%2E.". An empty name gives an empty component,
// which is why fetch and save refuse empty record and zone names.
std::string CloudRecordStore::folderName(const std::string& name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        bool keep = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                    c == '_' || c == '-' || (c == '.' && i > 0);
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

// Builds the same path that fetch and save walk, but does not check any level for links.
std::string CloudRecordStore::recordFolder(const CloudRecord::ID& id) const {
    return FileManager::appendPathComponent(
        FileManager::appendPathComponent(
            FileManager::appendPathComponent(account, folderName(container)),
            folderName(id.zoneName)),
        folderName(id.recordName));
}

std::optional<CloudRecordStore::StoredRecord>
CloudRecordStore::parseRecordFile(std::string_view bytes) {
    QJsonParseError error{};
    auto document = QJsonDocument::fromJson(
        QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), &error);
    // Text that is not valid JSON, or whose top level is not an object, counts as a damaged file.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject root = document.object();
    StoredRecord record;
    QJsonValue type = root.value(QStringLiteral("recordType"));
    QJsonValue tag = root.value(QStringLiteral("recordChangeTag"));
    QJsonValue date = root.value(QStringLiteral("modificationDate"));
    QJsonValue fields = root.value(QStringLiteral("fields"));
    // The type and change tag must be non-empty strings, the date a number and fields an object.
    // Any miss makes the whole file count as damaged.
    if (!type.isString() || type.toString().isEmpty() || !tag.isString() ||
        tag.toString().isEmpty() || !date.isDouble() || !fields.isObject())
        return std::nullopt;
    double ms = date.toDouble();
    // The date must be a whole number of milliseconds from 0 to maxMilliseconds. 1.5, -1 and NaN
    // all fail, since NaN fails both comparisons.
    if (!(ms >= 0 && ms <= static_cast<double>(maxMilliseconds)) ||
        ms != static_cast<double>(static_cast<long long>(ms)))
        return std::nullopt;
    record.recordType = type.toString().toStdString();
    record.changeTag = tag.toString().toStdString();
    record.modificationMilliseconds = static_cast<long long>(ms);
    QJsonObject fieldObject = fields.toObject();
    for (auto it = fieldObject.begin(); it != fieldObject.end(); ++it) {
        if (!it.value().isObject())
            return std::nullopt;
        QJsonObject field = it.value().toObject();
        // Each field holds exactly one entry, "asset" or "string". {"string": "a", "asset": "b"}
        // is refused.
        if (field.size() != 1)
            return std::nullopt;
        StoredField stored;
        if (QJsonValue asset = field.value(QStringLiteral("asset")); asset.isString()) {
            stored.isAsset = true;
            stored.value = asset.toString().toStdString();
            // Asset names are checked while parsing, so no record file can name a path outside its
            // own folder.
            if (!isAssetFileName(stored.value))
                return std::nullopt;
        } else if (QJsonValue text = field.value(QStringLiteral("string")); text.isString()) {
            stored.value = text.toString().toStdString();
        } else {
            return std::nullopt;
        }
        record.fields[it.key().toStdString()] = std::move(stored);
    }
    // Optional: record files of older saves have none.
    if (QJsonValue assets = root.value(QStringLiteral("assets")); !assets.isUndefined()) {
        if (!assets.isObject())
            return std::nullopt;
        QJsonObject assetObject = assets.toObject();
        for (auto it = assetObject.begin(); it != assetObject.end(); ++it) {
            std::string name = it.key().toStdString();
            // toObject of a non-object gives an empty object. The isObject test below still
            // refuses such an entry.
            QJsonObject check = it.value().toObject();
            QJsonValue length = check.value(QStringLiteral("length"));
            QJsonValue digest = check.value(QStringLiteral("sha256"));
            if (!isAssetFileName(name) || !it.value().isObject() || check.size() != 2 ||
                !length.isDouble() || !digest.isString())
                return std::nullopt;
            double n = length.toDouble();
            // The stated length must be a whole number within maxAssetBytes, the same bound that
            // reading an asset uses.
            if (!(n >= 0 && n <= static_cast<double>(maxAssetBytes)) ||
                n != static_cast<double>(static_cast<long long>(n)))
                return std::nullopt;
            AssetCheck stored{static_cast<long long>(n), digest.toString().toStdString()};
            if (!isSha256Hex(stored.sha256))
                return std::nullopt;
            record.assetChecks[name] = std::move(stored);
        }
    }
    return record;
}

std::string CloudRecordStore::recordFileText(const StoredRecord& record) {
    QJsonObject fields;
    // Each field becomes {"asset": file} or {"string": text}, the one-entry shape that
    // parseRecordFile requires.
    for (const auto& [key, field] : record.fields)
        fields.insert(
            QString::fromStdString(key),
            QJsonObject{{field.isAsset ? QStringLiteral("asset") : QStringLiteral("string"),
                         QString::fromStdString(field.value)}});
    QJsonObject root{
        {QStringLiteral("recordType"), QString::fromStdString(record.recordType)},
        {QStringLiteral("recordChangeTag"), QString::fromStdString(record.changeTag)},
        {QStringLiteral("modificationDate"), static_cast<double>(record.modificationMilliseconds)},
        {QStringLiteral("fields"), fields},
    };
    // Beside the fields, not in them, so that readers of the older form still
    // read the record.
    if (!record.assetChecks.empty()) {
        QJsonObject assets;
        for (const auto& [name, check] : record.assetChecks)
            assets.insert(
                QString::fromStdString(name),
                QJsonObject{{QStringLiteral("length"), static_cast<double>(check.length)},
                            {QStringLiteral("sha256"), QString::fromStdString(check.sha256)}});
        root.insert(QStringLiteral("assets"), assets);
    }
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

CloudRecordStore::Result
CloudRecordStore::fetch(const CloudRecord::ID& id,
                        const std::optional<std::vector<std::string>>& desiredKeys) const {
    // A missing account folder is reported before any record path is touched.
    if (!accountAvailable())
        return {std::nullopt,
                CloudError{CloudError::Code::NotAuthenticated,
                           "No account: the cloud folder \"" + account + "\" does not exist."}};
    const CloudError notFound{CloudError::Code::UnknownItem,
                              "Record not found: \"" + id.recordName + "\"."};
    // Empty names are refused as unknown, since their escaped form would be an empty path
    // component.
    if (id.recordName.empty() || id.zoneName.empty())
        return {std::nullopt, notFound};
    std::string folder = account;
    // Each level is checked with lstat as it is added, so a link at the container, zone or record
    // level stops the read. A level that does not exist means the record does not exist.
    for (const std::string& part :
         {folderName(container), folderName(id.zoneName), folderName(id.recordName)}) {
        folder = FileManager::appendPathComponent(folder, part);
        if (int error = checkFolder(folder))
            return {std::nullopt, error == ENOENT ? std::optional(notFound)
                                                  : storageError("The record \"" + id.recordName +
                                                                     "\" could not be read",
                                                                 error)};
    }
    std::string path = FileManager::appendPathComponent(folder, recordFileName);
    // Record files are read up to maxRecordFileBytes. The same lambda is used for the first read
    // and for every reread.
    auto readRecordFile = [&path](std::string& out) {
        return FileManager::readRegularFile(path, out, maxRecordFileBytes, false);
    };
    std::string bytes;
    int error = readRecordFile(bytes);
    // Whether each asset file is complete, by file name: however many fields
    // name one file, it is read and hashed once.
    std::map<std::string, bool> checkedAssets;
    // A save on another machine may replace the record while its assets are
    // looked up; a missing asset is only believed once the record file reads
    // the same twice.
    for (int attempt = 0;; ++attempt) {
        // ENOENT on a reread also answers not found: the record went away between reads.
        if (error == ENOENT)
            return {std::nullopt, notFound};
        if (error != 0)
            return {std::nullopt,
                    storageError("The record \"" + id.recordName + "\" could not be read", error)};
        // A file that no longer parses after a reread is reported as damaged, just as on the first
        // pass.
        auto stored = parseRecordFile(bytes);
        if (!stored)
            return {std::nullopt, CloudError{CloudError::Code::StorageFailure,
                                             "The record \"" + id.recordName + "\" is damaged."}};
        CloudRecord record(stored->recordType, id);
        record.modified = dateOf(stored->modificationMilliseconds);
        record.changeTag = stored->changeTag;
        bool assetMissing = false;
        for (const auto& [key, field] : stored->fields) {
            // With desiredKeys, fields not in the list are left out, and their asset files are
            // never opened.
            if (desiredKeys &&
                std::find(desiredKeys->begin(), desiredKeys->end(), key) == desiredKeys->end())
                continue;
            if (!field.isAsset) {
                record.setObject(key, field.value);
                continue;
            }
            std::string file = FileManager::appendPathComponent(folder, field.value);
            // Names already checked keep their first result on later passes. Only names new to a
            // reread file are read and hashed.
            auto known = checkedAssets.find(field.value);
            if (known == checkedAssets.end()) {
                auto check = stored->assetChecks.find(field.value);
                known =
                    checkedAssets
                        .emplace(field.value, assetPresent(file, check == stored->assetChecks.end()
                                                                     ? nullptr
                                                                     : &check->second))
                        .first;
            }
            bool present = known->second;
            assetMissing = assetMissing || !present;
            // A missing or incomplete asset still yields its field, as an Asset without a file
            // URL.
            record.setObject(key, CloudRecord::Asset(present ? std::optional(file) : std::nullopt));
        }
        // There are at most five passes. The record is returned as it stands once no asset is
        // missing, or on the fifth pass, with any missing assets left without a URL.
        if (!assetMissing || attempt == 4)
            return {std::move(record), std::nullopt};
        std::string again;
        error = readRecordFile(again);
        // If the file reads the same, the assets really are missing. Otherwise the new bytes are
        // parsed on the next pass.
        if (error == 0 && again == bytes)
            return {std::move(record), std::nullopt};
        bytes = std::move(again);
    }
}

CloudRecordStore::Result CloudRecordStore::save(const CloudRecord& record,
                                                SavePolicy policy) const {
    const std::string& name = record.recordID().recordName;
    if (!accountAvailable())
        return {std::nullopt,
                CloudError{CloudError::Code::NotAuthenticated,
                           "No account: the cloud folder \"" + account + "\" does not exist."}};
    // The type, record name and zone name must all be non-empty.
    if (record.recordType().empty() || name.empty() || record.recordID().zoneName.empty())
        return {std::nullopt, CloudError{CloudError::Code::InvalidArguments,
                                         "A record needs a type, a record name and a zone name."}};

    // Read every asset before anything is written. A missing one is reported
    // after the version check, which a stale record fails first.
    std::map<std::string, std::string> assetBytes;
    std::optional<CloudError> assetError;
    // Every asset is read whole into memory, up to maxAssetBytes, before any folder is made. The
    // first unreadable asset stops the loop and its error is held.
    for (const auto& [key, value] : record.fields()) {
        auto asset = std::get_if<CloudRecord::Asset>(&value);
        if (!asset)
            continue;
        std::string bytes;
        if (!asset->fileURL() ||
            FileManager::readRegularFile(*asset->fileURL(), bytes, maxAssetBytes) != 0) {
            assetError = CloudError{CloudError::Code::AssetFileNotFound,
                                    "The asset file of the field \"" + key + "\" was not found."};
            break;
        }
        assetBytes[key] = std::move(bytes);
    }

    // The folders below the account; the account folder itself is never made here.
    std::string folder = account;
    // Folders are made level by level, and makeFolder refuses a link standing in place of a
    // folder.
    for (const std::string& part :
         {folderName(container), folderName(record.recordID().zoneName), folderName(name)}) {
        folder = FileManager::appendPathComponent(folder, part);
        if (int error = makeFolder(folder))
            return {std::nullopt,
                    storageError("The record \"" + name + "\" could not be saved", error)};
    }

    // One save at a time per record on this machine: the date stamp reads the
    // record that it replaces.
    FileLock lock(FileManager::appendPathComponent(folder, lockFileName));
    std::string path = FileManager::appendPathComponent(folder, recordFileName);
    std::string currentBytes;
    // A missing record file means a new record. Any other read error aborts before anything is
    // written.
    int readError = FileManager::readRegularFile(path, currentBytes, maxRecordFileBytes, false);
    if (readError != 0 && readError != ENOENT)
        return {std::nullopt,
                storageError("The record \"" + name + "\" could not be saved", readError)};
    bool exists = readError == 0;
    std::optional<StoredRecord> current = exists ? parseRecordFile(currentBytes) : std::nullopt;
    // Under the change-tag policy, an existing file must parse and hold the tag the record
    // carries. A damaged file, or a record without a tag meeting an existing file, fails. A new
    // record saves whatever tag it carries, and other policies overwrite without comparing tags.
    if (policy == SavePolicy::IfServerRecordUnchanged && exists &&
        (!current || record.recordChangeTag() != current->changeTag))
        return {std::nullopt,
                CloudError{CloudError::Code::ServerRecordChanged,
                           "The record \"" + name +
                               "\" could not be saved: it was changed on the server."}};
    // The held asset error is reported only after the tag check, so a stale record reports the
    // change first.
    if (assetError)
        return {std::nullopt, *assetError};

    StoredRecord stored;
    stored.recordType = record.recordType();
    // Each save gets a fresh UUID change tag, which the next plain save must present.
    stored.changeTag = Uuid::make();
    std::vector<std::string> written;
    // Removes only the asset files this save wrote, so a failed save leaves the previous record
    // file and its assets in place.
    auto removeWritten = [&] {
        for (const auto& file : written)
            ::unlink(FileManager::appendPathComponent(folder, file).c_str());
    };
    for (const auto& [key, value] : record.fields()) {
        if (auto text = std::get_if<std::string>(&value)) {
            stored.fields[key] = {false, *text};
            continue;
        }
        // Each asset goes to a new UUID name, never over an existing file. Readers of the old
        // record keep its assets until they are removed below.
        std::string file = Uuid::make() + assetExtension;
        if (!FileManager::writeAtomically(FileManager::appendPathComponent(folder, file),
                                          assetBytes[key])) {
            int error = errno;
            removeWritten();
            return {std::nullopt,
                    storageError("The record \"" + name + "\" could not be saved", error)};
        }
        written.push_back(file);
        stored.fields[key] = {true, file};
        // The length and digest are stored so that fetch can tell a complete asset from one still
        // partly delivered.
        stored.assetChecks[file] = {static_cast<long long>(assetBytes[key].size()),
                                    sha256Hex(assetBytes[key])};
    }

    using namespace std::chrono;
    // Milliseconds since the epoch on this machine's wall clock.
    long long now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    // If the replaced record says 5000 and the clock reads 4990, the new date becomes 5001.
    stored.modificationMilliseconds = now;
    // Never equal to or before the replaced version, whatever the clocks say,
    // so every machine sees each save as newer than the one before it.
    if (current && current->modificationMilliseconds >= now)
        stored.modificationMilliseconds = current->modificationMilliseconds + 1;

    // The record file is written only after all its assets, so it never names an asset that has
    // not been written yet.
    if (!FileManager::writeAtomically(path, recordFileText(stored))) {
        int error = errno;
        removeWritten();
        return {std::nullopt,
                storageError("The record \"" + name + "\" could not be saved", error)};
    }

    // The replaced record's assets go now; assets of saves that never wrote
    // their record file go once they are old.
    if (current)
        for (const auto& [key, field] : current->fields)
            if (field.isAsset &&
                std::find(written.begin(), written.end(), field.value) == written.end())
                ::unlink(FileManager::appendPathComponent(folder, field.value).c_str());
    // Sweeps files with asset names that this save did not write and whose status change is over
    // ten minutes old. This also clears the assets of a replaced record that could not be parsed.
    if (auto names = FileManager::contentsOfDirectory(folder)) {
        auto cutoff = system_clock::now() - orphanAssetAge;
        for (const auto& file : *names) {
            if (!isAssetFileName(file) ||
                std::find(written.begin(), written.end(), file) != written.end())
                continue;
            std::string filePath = FileManager::appendPathComponent(folder, file);
            // Age by arrival here (the status change), not the modification
            // time: a sync tool that delivers an asset keeps its old mtime.
            struct stat st {};
            // lstat does not follow a link, so a link's own status time decides its age.
            if (::lstat(filePath.c_str(), &st) == 0 &&
                system_clock::from_time_t(st.st_ctime) < cutoff)
                ::unlink(filePath.c_str());
        }
    }

    // Returns the caller's record with the new date and tag, ready for the next plain save.
    CloudRecord saved = record;
    saved.modified = dateOf(stored.modificationMilliseconds);
    saved.changeTag = stored.changeTag;
    return {std::move(saved), std::nullopt};
}
