#include "collection/sync/DataHelper.h"

#include "collection/index/Constants.h"
#include "platform/cloud/CloudRecordStore.h"
#include "platform/files/FileManager.h"
#include "platform/files/UserDefaults.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/text/Uuid.h"

#include <iostream>
#include <new>

DataHelper& DataHelper::shared() {
    // Never destroyed: cloud answers may still hold it while the process ends.
    static auto* helper = new std::shared_ptr<DataHelper>(new DataHelper(nullptr, std::nullopt));
    return **helper;
}

std::shared_ptr<DataHelper> DataHelper::make(std::shared_ptr<UserDefaults> settings,
                                             std::string cloudDirectory) {
    return std::shared_ptr<DataHelper>(
        new DataHelper(std::move(settings), std::move(cloudDirectory)));
}

DataHelper::DataHelper(std::shared_ptr<UserDefaults> settings,
                       std::optional<std::string> cloudDirectory)
    : ownSettings(std::move(settings)), cloudDirectory(std::move(cloudDirectory)) {}

const CloudRecord::ID& DataHelper::noteRecordID() {
    static const CloudRecord::ID id{"ckNoteRecordName"};
    return id;
}

UserDefaults& DataHelper::settings() const {
    return ownSettings ? *ownSettings : UserDefaults::standard();
}

CloudContainer DataHelper::container() const {
    return CloudContainer(containerIdentifier,
                          cloudDirectory ? *cloudDirectory : CloudContainer::defaultDirectory());
}

Value::Date DataHelper::lastKnownRecordDate() const {
    return settings().dateForKey(lastKnownRecordDateKey).value_or(distantPast);
}

void DataHelper::storeLastKnownRecord(const CloudRecord& record) {
    const auto& tag = record.recordChangeTag();
    settings().setValues(
        {{lastKnownRecordDateKey, Value(record.modificationDate().value_or(distantPast))},
         {lastKnownRecordTagKey, tag ? Value(*tag) : Value()}});
}

std::string DataHelper::readCustomBookmarksText() {
    return readCustomBookmarksFile(Constants::customBookmarksFileURL(settings()));
}

std::string DataHelper::readCustomBookmarksFile(const std::string& path) {
    if (!FileManager::fileExists(path)) {
        FileManager::writeAtomically(path, "");
        return "";
    }
    try {
        return FileManager::readText(path, maxCustomTextBytes).value_or("");
    } catch (const std::bad_alloc&) {
        return "";
    }
}

std::optional<CloudRecord> DataHelper::makeTextRecord(const std::string& text) {
    std::string path =
        FileManager::appendPathComponent(FileManager::temporaryDirectory(), Uuid::make());
    if (!FileManager::writeAtomically(path, text))
        return std::nullopt;
    CloudRecord record(textContentsKey, noteRecordID());
    record.setObject(textContentsKey, CloudRecord::Asset(path));
    return record;
}

namespace {

// The store keeps its own copy of a saved asset; the temporary file can go.
void removeAssetFile(const CloudRecord& record) {
    if (auto value = record.objectForKey(DataHelper::textContentsKey))
        if (auto asset = std::get_if<CloudRecord::Asset>(value); asset && asset->fileURL())
            FileManager::removeItem(*asset->fileURL());
}

} // namespace

void DataHelper::prepareCloudRecord(std::function<void()> completion) {
    auto done = [completion] {
        if (completion)
            completion();
    };
    if (readyToSync) {
        done();
        return;
    }
    auto self = shared_from_this();
    CloudContainer cloud = container();
    cloud.accountStatus([self, cloud, done](CloudContainer::AccountStatus status, auto) {
        if (status != CloudContainer::AccountStatus::Available) {
            Dispatch::main(done);
            return;
        }
        CloudDatabase database = cloud.privateCloudDatabase();
        database.fetchRecord(noteRecordID(), [self, database, done](auto record, auto) {
            Dispatch::main([self, database, done, found = record.has_value()] {
                if (found) {
                    self->readyToSync = true;
                    done();
                    return;
                }
                // Not found, or not reachable: create it from the local text.
                // A file that is there but cannot be read is not the empty text:
                // a record made from it would empty every other machine's file.
                std::string path = Constants::customBookmarksFileURL(self->settings());
                if (FileManager::fileExists(path) && !FileManager::readText(path)) {
                    done();
                    return;
                }
                std::string text = self->readCustomBookmarksText();
                if (text.empty()) {
                    done();
                    return;
                }
                auto newRecord = self->makeTextRecord(text);
                if (!newRecord) {
                    done();
                    return;
                }
                database.saveRecord(
                    *newRecord, [self, done, sent = *newRecord](auto saved, auto error) {
                        Dispatch::main([self, done, sent, saved, error] {
                            removeAssetFile(sent);
                            if (!saved) {
                                if (error)
                                    std::cout << error->localizedDescription << '\n' << std::flush;
                                done();
                                return;
                            }
                            self->storeLastKnownRecord(*saved);
                            self->readyToSync = true;
                            done();
                        });
                    });
            });
        });
    });
}

void DataHelper::startSyncing() {
    syncEnabled = true;
    std::weak_ptr<DataHelper> weak = weak_from_this();
    syncTimer = Timer::scheduled(syncInterval, true, [weak] {
        if (auto self = weak.lock())
            self->syncIfReady();
    });
    syncNow();
}

void DataHelper::syncNow() {
    if (!syncEnabled || !Constants::isUserSyncEnabled(settings()))
        return;
    if (!readyToSync) {
        prepareCloudRecord();
        return;
    }
    auto self = shared_from_this();
    fetchCloudText([self](auto text, auto record) { self->applyFetchedRecord(text, record); });
}

void DataHelper::syncIfReady() {
    if (readyToSync)
        syncNow();
    else
        prepareCloudRecord();
}

void DataHelper::fetchCloudText(
    std::function<void(std::optional<std::string>, std::optional<CloudRecord>)> completion) {
    if (!Constants::isUserSyncEnabled(settings())) {
        completion(std::nullopt, std::nullopt);
        return;
    }
    if (!readyToSync) {
        prepareCloudRecord();
        completion(std::nullopt, std::nullopt);
        return;
    }
    auto nothing = [completion] {
        Dispatch::main([completion] { completion(std::nullopt, std::nullopt); });
    };
    CloudContainer cloud = container();
    cloud.accountStatus([cloud, completion, nothing](CloudContainer::AccountStatus status, auto) {
        if (status != CloudContainer::AccountStatus::Available) {
            nothing();
            return;
        }
        cloud.privateCloudDatabase().fetchRecord(
            noteRecordID(), [completion, nothing](std::optional<CloudRecord> record, auto) {
                if (!record) {
                    nothing();
                    return;
                }
                auto value = record->objectForKey(textContentsKey);
                auto asset = value ? std::get_if<CloudRecord::Asset>(value) : nullptr;
                if (!asset || !asset->fileURL()) {
                    nothing();
                    return;
                }
                // The folder is outside input: no links, nothing but a
                // regular file, and a bounded size.
                std::string bytes;
                if (FileManager::readRegularFile(*asset->fileURL(), bytes,
                                                 CloudRecordStore::maxAssetBytes, false) != 0) {
                    nothing();
                    return;
                }
                auto text = FileManager::decodeText(bytes);
                if (!text) {
                    nothing();
                    return;
                }
                Dispatch::main([completion, text = std::move(*text), record = std::move(*record)] {
                    completion(text, record);
                });
            });
    });
}

void DataHelper::applyFetchedRecord(const std::optional<std::string>& text,
                                    const std::optional<CloudRecord>& record) {
    if (!record || !text || !record->modificationDate())
        return;
    auto knownTag = settings().stringForKey(lastKnownRecordTagKey);
    const auto& tag = record->recordChangeTag();
    bool newer = *record->modificationDate() > lastKnownRecordDate();
    // Not newer, yet another version than the one saved or applied here: the
    // sync tool kept the other machine's save over ours, so take it.
    bool replacedOurs = knownTag && tag && *tag != *knownTag;
    if ((knownTag && tag && *tag == *knownTag) || (!newer && !replacedOurs))
        return;
    // Stored before the write: a version whose write failed is not written again.
    storeLastKnownRecord(*record);
    FileManager::writeAtomically(Constants::customBookmarksFileURL(settings()), *text);
    auto self = shared_from_this();
    Dispatch::main([self, text = *text] {
        NotificationCenter::defaultCenter().post(Constants::cloudKitGotNewDataNotification);
        if (self->didFetchNewData)
            self->didFetchNewData(text);
    });
}

void DataHelper::uploadText(const std::string& text, std::function<void()> completion) {
    if (!Constants::isUserSyncEnabled(settings()))
        return;
    auto done = [completion] {
        if (completion)
            completion();
    };
    if (!readyToSync) {
        // The preparation creates the record from the file the caller just wrote.
        prepareCloudRecord();
        done();
        return;
    }
    auto self = shared_from_this();
    CloudContainer cloud = container();
    cloud.accountStatus([self, cloud, text, done](CloudContainer::AccountStatus status, auto) {
        if (status != CloudContainer::AccountStatus::Available) {
            Dispatch::main(done);
            return;
        }
        Dispatch::main([self, cloud, text, done] {
            auto record = self->makeTextRecord(text);
            if (!record) {
                done();
                return;
            }
            cloud.privateCloudDatabase().modifyRecords(
                {*record}, {}, CloudDatabase::SavePolicy::AllKeys,
                [self, done, sent = *record](auto saved, auto, auto error) {
                    Dispatch::main([self, done, sent, saved, error] {
                        removeAssetFile(sent);
                        if (error || !saved || saved->empty()) {
                            done();
                            return;
                        }
                        self->storeLastKnownRecord(saved->front());
                        done();
                    });
                });
        });
    });
}
