/*
 * Wraps the record store's synchronous fetch and save in work put on the cloud queue. Each call
 * captures a copy of the store and its arguments, and runs its completion on that queue.
 */
#include "platform/cloud/CloudDatabase.h"

#include "platform/cloud/CloudQueue.h"

void CloudDatabase::fetchRecord(const CloudRecord::ID& id, RecordCompletion completion,
                                std::optional<std::vector<std::string>> desiredKeys) const {
    CloudQueue::async([store = store, id, completion = std::move(completion),
                       desiredKeys = std::move(desiredKeys)] {
        auto result = store.fetch(id, desiredKeys);
        completion(std::move(result.record), std::move(result.error));
    });
}

void CloudDatabase::saveRecord(const CloudRecord& record, RecordCompletion completion) const {
    CloudQueue::async([store = store, record, completion = std::move(completion)] {
        // A plain save always uses the change-tag check: the record must carry the tag of the
        // stored version.
        auto result = store.save(record, SavePolicy::IfServerRecordUnchanged);
        completion(std::move(result.record), std::move(result.error));
    });
}

void CloudDatabase::modifyRecords(std::vector<CloudRecord> recordsToSave,
                                  std::vector<CloudRecord::ID> recordIDsToDelete, SavePolicy policy,
                                  ModifyCompletion completion) const {
    CloudQueue::async([store = store, records = std::move(recordsToSave),
                       toDelete = std::move(recordIDsToDelete), policy,
                       completion = std::move(completion)] {
        // A request to delete anything refuses the whole call before a single record is saved.
        if (!toDelete.empty()) {
            completion(std::nullopt, std::nullopt,
                       CloudError{CloudError::Code::InvalidArguments,
                                  "Deleting records is not supported."});
            return;
        }
        std::vector<CloudRecord> saved;
        for (const auto& record : records) {
            auto result = store.save(record, policy);
            // A failed save stops the loop. Records saved before it stay saved and are passed with
            // the error, and later ones are not tried.
            if (!result.record) {
                // Once saving has been reached, deleted is an empty list rather than nullopt.
                completion(std::move(saved), std::vector<CloudRecord::ID>{},
                           std::move(result.error));
                return;
            }
            saved.push_back(std::move(*result.record));
        }
        completion(std::move(saved), std::vector<CloudRecord::ID>{}, std::nullopt);
    });
}
