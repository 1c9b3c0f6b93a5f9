#pragma once

#include "platform/cloud/CloudError.h"
#include "platform/cloud/CloudRecord.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The folder that stands in for a cloud container's private database. The
// account is the folder itself: it is available exactly when the folder
// exists. A record lives in <folder>/<container>/<zone>/<record name>/ as
// "record.json" (type, change tag, modification date, fields) beside one file
// per asset. Saves write the assets first and then the record file, each by
// rename, so a reader (also one on another machine that receives the folder
// through a file-sync tool) never sees a record file whose assets are torn.
// Synchronous; safe from any thread and from several processes.
class CloudRecordStore {
public:
    enum class SavePolicy {
        // A save fails when the stored record is not the one the caller fetched
        // (a new record: when any record is stored under its name).
        IfServerRecordUnchanged = 0,
        // A save replaces whatever is stored.
        AllKeys = 2,
    };

    struct Result {
        std::optional<CloudRecord> record;
        std::optional<CloudError> error;
    };

    // The folder is written by other machines (or anyone who can write to the
    // folder a file-sync tool carries), so reads are bounded: a larger record
    // file is an error and a larger asset is not there.
    static constexpr std::size_t maxRecordFileBytes = std::size_t(1) << 20;
    static constexpr std::size_t maxAssetBytes = std::size_t(64) << 20;

    CloudRecordStore(std::string accountDirectory, std::string containerIdentifier);

    bool accountAvailable() const;
    // The stored record; a fetched asset's file URL names the stored file. An
    // asset is there only as a regular file (never a link) whose length and
    // SHA-256 match what the record file names, so a file still being
    // delivered is not there yet. Folders and files below the account folder
    // are never followed as links. With desiredKeys only those fields are
    // fetched: the record file may name any number of others, which are then
    // neither looked at nor hashed. Each asset file is checked at most once.
    Result fetch(const CloudRecord::ID& id,
                 const std::optional<std::vector<std::string>>& desiredKeys = std::nullopt) const;
    // Stores the record with a new change tag and a modification date stamped
    // now, in whole milliseconds, and always later than the date of the record
    // it replaces. Answers the record as saved.
    Result save(const CloudRecord& record, SavePolicy policy) const;

    // The record file's contents. Asset fields hold the name of their file.
    struct StoredField {
        bool isAsset = false;
        std::string value;
        bool operator==(const StoredField&) const = default;
    };
    // What a complete asset file holds: its length and its SHA-256 in
    // lower-case hex.
    struct AssetCheck {
        long long length = 0;
        std::string sha256;
        bool operator==(const AssetCheck&) const = default;
    };
    struct StoredRecord {
        std::string recordType;
        std::string changeTag;
        long long modificationMilliseconds = 0;
        std::map<std::string, StoredField> fields;
        // By asset file name; empty in record files written before they were kept.
        std::map<std::string, AssetCheck> assetChecks;
        bool operator==(const StoredRecord&) const = default;
    };
    // nullopt when the bytes are no well-formed record file (asset names that
    // are not plain asset file names included).
    static std::optional<StoredRecord> parseRecordFile(std::string_view bytes);
    static std::string recordFileText(const StoredRecord& record);
    // A name as a single folder name: letters, digits, "_", "-" and "." are
    // kept (a leading "." is not), every other byte is percent-encoded.
    static std::string folderName(const std::string& name);

    const std::string& accountDirectory() const { return account; }
    std::string recordFolder(const CloudRecord::ID& id) const;

private:
    std::string account;
    std::string container;
};
