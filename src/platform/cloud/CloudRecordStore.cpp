#include "platform/cloud/CloudRecordStore.h"

#include "platform/files/FileManager.h"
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
#include <sys/file.h>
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

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Names this store gives asset files: a UUID's letters, digits and dashes
// plus the extension. Anything else in a record file is refused, so a damaged
// or hostile record cannot point outside its folder.
bool isAssetFileName(const std::string& name) {
    std::string_view ext = assetExtension;
    if (name.size() <= ext.size() || name.size() > 100 ||
        name.compare(name.size() - ext.size(), ext.size(), ext) != 0)
        return false;
    for (std::size_t i = 0; i < name.size() - ext.size(); ++i) {
        char c = name[i];
        bool ok =
            (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

// Makes the folder (one level; the parent must exist). An existing folder is fine.
int makeFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0755) == 0)
        return 0;
    if (errno == EEXIST) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return 0;
        return ENOTDIR;
    }
    return errno;
}

class FolderLock {
public:
    explicit FolderLock(const std::string& folder) {
        fd = ::open(FileManager::appendPathComponent(folder, lockFileName).c_str(),
                    O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        if (fd >= 0)
            while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock() {
        if (fd >= 0)
            ::close(fd); // closing releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd = -1;
};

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
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    QJsonObject root = document.object();
    StoredRecord record;
    QJsonValue type = root.value(QStringLiteral("recordType"));
    QJsonValue tag = root.value(QStringLiteral("recordChangeTag"));
    QJsonValue date = root.value(QStringLiteral("modificationDate"));
    QJsonValue fields = root.value(QStringLiteral("fields"));
    if (!type.isString() || type.toString().isEmpty() || !tag.isString() ||
        tag.toString().isEmpty() || !date.isDouble() || !fields.isObject())
        return std::nullopt;
    double ms = date.toDouble();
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
        if (field.size() != 1)
            return std::nullopt;
        StoredField stored;
        if (QJsonValue asset = field.value(QStringLiteral("asset")); asset.isString()) {
            stored.isAsset = true;
            stored.value = asset.toString().toStdString();
            if (!isAssetFileName(stored.value))
                return std::nullopt;
        } else if (QJsonValue text = field.value(QStringLiteral("string")); text.isString()) {
            stored.value = text.toString().toStdString();
        } else {
            return std::nullopt;
        }
        record.fields[it.key().toStdString()] = std::move(stored);
    }
    return record;
}

std::string CloudRecordStore::recordFileText(const StoredRecord& record) {
    QJsonObject fields;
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
    return QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
}

CloudRecordStore::Result CloudRecordStore::fetch(const CloudRecord::ID& id) const {
    if (!accountAvailable())
        return {std::nullopt,
                CloudError{CloudError::Code::NotAuthenticated,
                           "No account: the cloud folder \"" + account + "\" does not exist."}};
    const CloudError notFound{CloudError::Code::UnknownItem,
                              "Record not found: \"" + id.recordName + "\"."};
    if (id.recordName.empty() || id.zoneName.empty())
        return {std::nullopt, notFound};
    std::string folder = recordFolder(id);
    std::string path = FileManager::appendPathComponent(folder, recordFileName);
    std::string bytes;
    int error = FileManager::readRegularFile(path, bytes);
    // A save on another machine may replace the record while its assets are
    // looked up; a missing asset is only believed once the record file reads
    // the same twice.
    for (int attempt = 0;; ++attempt) {
        if (error == ENOENT)
            return {std::nullopt, notFound};
        if (error != 0)
            return {std::nullopt,
                    storageError("The record \"" + id.recordName + "\" could not be read", error)};
        auto stored = parseRecordFile(bytes);
        if (!stored)
            return {std::nullopt, CloudError{CloudError::Code::StorageFailure,
                                             "The record \"" + id.recordName + "\" is damaged."}};
        CloudRecord record(stored->recordType, id);
        record.modified = dateOf(stored->modificationMilliseconds);
        record.changeTag = stored->changeTag;
        bool assetMissing = false;
        for (const auto& [key, field] : stored->fields) {
            if (!field.isAsset) {
                record.setObject(key, field.value);
                continue;
            }
            std::string file = FileManager::appendPathComponent(folder, field.value);
            bool present = isRegularFile(file);
            assetMissing = assetMissing || !present;
            record.setObject(key, CloudRecord::Asset(present ? std::optional(file) : std::nullopt));
        }
        if (!assetMissing || attempt == 4)
            return {std::move(record), std::nullopt};
        std::string again;
        error = FileManager::readRegularFile(path, again);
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
    if (record.recordType().empty() || name.empty() || record.recordID().zoneName.empty())
        return {std::nullopt, CloudError{CloudError::Code::InvalidArguments,
                                         "A record needs a type, a record name and a zone name."}};

    // Read every asset before anything is written. A missing one is reported
    // after the version check, which a stale record fails first.
    std::map<std::string, std::string> assetBytes;
    std::optional<CloudError> assetError;
    for (const auto& [key, value] : record.fields()) {
        auto asset = std::get_if<CloudRecord::Asset>(&value);
        if (!asset)
            continue;
        std::string bytes;
        if (!asset->fileURL() || FileManager::readRegularFile(*asset->fileURL(), bytes) != 0) {
            assetError = CloudError{CloudError::Code::AssetFileNotFound,
                                    "The asset file of the field \"" + key + "\" was not found."};
            break;
        }
        assetBytes[key] = std::move(bytes);
    }

    // The folders below the account; the account folder itself is never made here.
    std::string folder = account;
    for (const std::string& part :
         {folderName(container), folderName(record.recordID().zoneName), folderName(name)}) {
        folder = FileManager::appendPathComponent(folder, part);
        if (int error = makeFolder(folder))
            return {std::nullopt,
                    storageError("The record \"" + name + "\" could not be saved", error)};
    }

    // One save at a time per record on this machine: the date stamp reads the
    // record that it replaces.
    FolderLock lock(folder);
    std::string path = FileManager::appendPathComponent(folder, recordFileName);
    std::string currentBytes;
    int readError = FileManager::readRegularFile(path, currentBytes);
    if (readError != 0 && readError != ENOENT)
        return {std::nullopt,
                storageError("The record \"" + name + "\" could not be saved", readError)};
    bool exists = readError == 0;
    std::optional<StoredRecord> current = exists ? parseRecordFile(currentBytes) : std::nullopt;
    if (policy == SavePolicy::IfServerRecordUnchanged && exists &&
        (!current || record.recordChangeTag() != current->changeTag))
        return {std::nullopt,
                CloudError{CloudError::Code::ServerRecordChanged,
                           "The record \"" + name +
                               "\" could not be saved: it was changed on the server."}};
    if (assetError)
        return {std::nullopt, *assetError};

    StoredRecord stored;
    stored.recordType = record.recordType();
    stored.changeTag = Uuid::make();
    std::vector<std::string> written;
    auto removeWritten = [&] {
        for (const auto& file : written)
            ::unlink(FileManager::appendPathComponent(folder, file).c_str());
    };
    for (const auto& [key, value] : record.fields()) {
        if (auto text = std::get_if<std::string>(&value)) {
            stored.fields[key] = {false, *text};
            continue;
        }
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
    }

    using namespace std::chrono;
    long long now = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    stored.modificationMilliseconds = now;
    // Never equal to or before the replaced version, whatever the clocks say,
    // so every machine sees each save as newer than the one before it.
    if (current && current->modificationMilliseconds >= now)
        stored.modificationMilliseconds = current->modificationMilliseconds + 1;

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
    if (auto names = FileManager::contentsOfDirectory(folder)) {
        auto cutoff = system_clock::now() - orphanAssetAge;
        for (const auto& file : *names) {
            if (!isAssetFileName(file) ||
                std::find(written.begin(), written.end(), file) != written.end())
                continue;
            std::string filePath = FileManager::appendPathComponent(folder, file);
            struct stat st {};
            if (::stat(filePath.c_str(), &st) == 0 &&
                system_clock::from_time_t(st.st_mtime) < cutoff)
                ::unlink(filePath.c_str());
        }
    }

    CloudRecord saved = record;
    saved.modified = dateOf(stored.modificationMilliseconds);
    saved.changeTag = stored.changeTag;
    return {std::move(saved), std::nullopt};
}
