#pragma once

#include "platform/cloud/CloudError.h"
#include "platform/cloud/CloudRecord.h"
#include "platform/cloud/CloudRecordStore.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

// A container's private database. Every answer arrives on the cloud queue
// (CloudQueue), never on the calling thread.
class CloudDatabase {
public:
    using SavePolicy = CloudRecordStore::SavePolicy;
    using RecordCompletion =
        std::function<void(std::optional<CloudRecord>, std::optional<CloudError>)>;
    using ModifyCompletion = std::function<void(std::optional<std::vector<CloudRecord>> saved,
                                                std::optional<std::vector<CloudRecord::ID>> deleted,
                                                std::optional<CloudError>)>;

    explicit CloudDatabase(CloudRecordStore records) : store(std::move(records)) {}

    // With desiredKeys, only those fields are fetched (see CloudRecordStore::fetch).
    void fetchRecord(const CloudRecord::ID& id, RecordCompletion completion,
                     std::optional<std::vector<std::string>> desiredKeys = std::nullopt) const;
    // A plain save: fails when the stored record is not the one fetched.
    void saveRecord(const CloudRecord& record, RecordCompletion completion) const;
    // Saves the records with the policy, in order, and deletes nothing (this
    // store offers no deletion; a non-empty list of IDs to delete is refused).
    // On the first failure it stops and answers the error with nothing saved
    // after it.
    void modifyRecords(std::vector<CloudRecord> recordsToSave,
                       std::vector<CloudRecord::ID> recordIDsToDelete, SavePolicy policy,
                       ModifyCompletion completion) const;

private:
    CloudRecordStore store;
};
