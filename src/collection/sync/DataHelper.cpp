#include "collection/sync/DataHelper.h"

#include "collection/model/Constants.h"
#include "platform/cloud/CloudRecordStore.h"
#include "platform/files/FileManager.h"
#include "platform/files/UserDefaults.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/text/Digest.h"
#include "platform/text/TextDecoder.h"
#include "platform/text/Uuid.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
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
                       std::optional<std::string> cloudFolder)
    : ownSettings(std::move(settings)), cloudDirectory(std::move(cloudFolder)) {}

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

std::optional<std::string> DataHelper::lastKnownRecordTag() const {
    return settings().stringForKey(lastKnownRecordTagKey);
}

namespace {

std::string digestOf(const std::string& text) {
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (auto b : Digest::sha256(text)) {
        out += hex[b >> 4];
        out += hex[b & 0x0F];
    }
    return out;
}

bool isLink(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec));
}

// "YYYY-MM-DDTHH-MM-SS" in local time: the user reads it, and it sorts.
std::string dateForFileName() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H-%M-%S", &local);
    return text;
}

constexpr const char* keptInfix = ".kept-";

// Tries write with each free name beside path, "NAME.kept-DATE", then with
// "-2", "-3"…: the path written, or nullopt.
std::optional<std::string> writeBeside(const std::string& path,
                                       const std::function<int(const std::string&)>& write) {
    const std::string base = path + keptInfix + dateForFileName();
    for (int n = 1; n < 1000; ++n) {
        std::string candidate = n == 1 ? base : base + "-" + std::to_string(n);
        int error = write(candidate);
        if (error == 0)
            return candidate;
        if (error != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

void DataHelper::storeLastKnownRecord(const CloudRecord& record, const std::string& text) {
    const auto& tag = record.recordChangeTag();
    settings().setValues(
        {{lastKnownRecordDateKey, Value(record.modificationDate().value_or(distantPast))},
         {lastKnownRecordTagKey, tag ? Value(*tag) : Value()}});
    rememberText(text);
}

void DataHelper::rememberText(const std::string& text) {
    Value::Array digests = settings().arrayForKey(knownTextDigestsKey).value_or(Value::Array{});
    std::string digest = digestOf(text);
    std::erase_if(digests, [&](const Value& v) { return v.asString() && *v.asString() == digest; });
    digests.emplace_back(digest);
    if (digests.size() > knownTextDigestsLimit)
        digests.erase(digests.begin(),
                      digests.begin() + static_cast<long>(digests.size() - knownTextDigestsLimit));
    settings().setValue(knownTextDigestsKey, Value(std::move(digests)));
}

bool DataHelper::isKnownText(const std::string& text) const {
    auto digests = settings().arrayForKey(knownTextDigestsKey);
    if (!digests)
        return false;
    std::string digest = digestOf(text);
    return std::any_of(digests->begin(), digests->end(),
                       [&](const Value& v) { return v.asString() && *v.asString() == digest; });
}

std::string DataHelper::customBookmarksPath() const {
    return Constants::customBookmarksFileURL(settings());
}

std::string DataHelper::readCustomBookmarksText() {
    return readCustomBookmarksFile(customBookmarksPath());
}

DataHelper::CustomText DataHelper::loadCustomBookmarksText() {
    return readCustomBookmarks(customBookmarksPath());
}

std::string DataHelper::readCustomBookmarksFile(const std::string& path) {
    return readCustomBookmarks(path).text;
}

DataHelper::CustomText DataHelper::readCustomBookmarks(const std::string& path) {
    std::string bytes;
    int error = 0;
    try {
        error = FileManager::readRegularFile(path, bytes, maxCustomTextBytes);
    } catch (const std::bad_alloc&) {
        error = ENOMEM;
    }
    switch (error) {
    case 0:
        break;
    case ENOENT:
        // A link whose target is missing (a sync folder not mounted yet) is
        // left as it is: it reads as empty and is never replaced by a file.
        if (isLink(path))
            return {"", ReadProblem::MissingLinkTarget};
        FileManager::writeAtomically(path, "");
        return {"", std::nullopt};
    case EISDIR:
        return {"", ReadProblem::NotRegularFile};
    case EFBIG:
    case ENOMEM:
        return {"", ReadProblem::TooLarge};
    default:
        return {"", ReadProblem::NotReadable};
    }
    try {
        if (auto text = TextDecoder::decode(bytes))
            return {std::move(*text), std::nullopt};
    } catch (const std::bad_alloc&) {
        return {"", ReadProblem::TooLarge};
    }
    return {"", ReadProblem::NotUtf8};
}

bool DataHelper::writeCustomBookmarksFile(const std::string& path, const std::string& text) {
    std::string target = FileManager::linkTarget(path);
    // A link whose target is missing, or a loop of links, is not replaced:
    // the file it stands for may come back (a folder mounted later).
    if (isLink(target) || (target != path && !FileManager::fileExists(target))) {
        errno = ENOENT;
        return false;
    }
    return FileManager::writeAtomically(target, text);
}

bool DataHelper::writeCustomBookmarksText(const std::string& text) {
    return writeCustomBookmarksFile(customBookmarksPath(), text);
}

std::optional<std::string> DataHelper::keepAside(const std::string& text) {
    auto kept = writeBeside(customBookmarksPath(), [&](const std::string& candidate) {
        return FileManager::writeNewFile(candidate, text);
    });
    if (kept) {
        rememberText(text);
        Dispatch::main([] { NotificationCenter::defaultCenter().post(keptAsideNotification); });
    } else {
        std::cerr << "The custom bookmarks text could not be kept aside beside \""
                  << customBookmarksPath() << "\": " << std::strerror(errno) << '\n'
                  << std::flush;
    }
    return kept;
}

std::optional<std::string> DataHelper::keepFileAside() {
    const std::string path = customBookmarksPath();
    auto kept = writeBeside(path, [&](const std::string& candidate) {
        return FileManager::copyRegularFile(path, candidate, SIZE_MAX);
    });
    if (kept)
        Dispatch::main([] { NotificationCenter::defaultCenter().post(keptAsideNotification); });
    return kept;
}

std::vector<std::string> DataHelper::keptAsideFiles(const std::string& path) {
    std::filesystem::path file(path);
    const std::string folder = file.parent_path().string();
    const std::string prefix = file.filename().string() + keptInfix;
    std::vector<std::string> kept;
    if (auto names = FileManager::contentsOfDirectory(folder.empty() ? "." : folder))
        for (const auto& name : *names)
            if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
                kept.push_back(FileManager::appendPathComponent(folder, name));
    // The date in the name sorts them; a "-2" of the same second sorts after.
    std::sort(kept.begin(), kept.end(), std::greater<>());
    return kept;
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
    if (const auto* value = record.objectForKey(DataHelper::textContentsKey))
        if (const auto* asset = std::get_if<CloudRecord::Asset>(value); asset && asset->fileURL())
            FileManager::removeItem(*asset->fileURL());
}

} // namespace

void DataHelper::prepareCloudRecord(std::function<void()> completion) {
    auto done = [completion = std::move(completion)] {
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
        // Whether it is there is all that counts here: no field is read.
        database.fetchRecord(
            noteRecordID(),
            [self, database, done](auto record, auto) {
                Dispatch::main([self, database, done, found = record.has_value()] {
                    if (found) {
                        self->readyToSync = true;
                        done();
                        return;
                    }
                    // Not found, or not reachable: create it from the local text.
                    // A file that is there but cannot be read is not the empty text:
                    // a record made from it would empty every other machine's file.
                    auto local = self->loadCustomBookmarksText();
                    std::string text = std::move(local.text);
                    if (local.problem || text.empty()) {
                        done();
                        return;
                    }
                    auto newRecord = self->makeTextRecord(text);
                    if (!newRecord) {
                        done();
                        return;
                    }
                    database.saveRecord(*newRecord, [self, done, sent = *newRecord,
                                                     text](auto saved, auto error) {
                        Dispatch::main([self, done, sent, saved, error, text] {
                            removeAssetFile(sent);
                            if (!saved) {
                                if (error)
                                    std::cout << error->localizedDescription << '\n' << std::flush;
                                done();
                                return;
                            }
                            self->storeLastKnownRecord(*saved, text);
                            self->readyToSync = true;
                            done();
                        });
                    });
                });
            },
            std::vector<std::string>{});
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
    // One fetch at a time: a tick while the last fetch still runs adds none.
    if (fetching)
        return;
    fetching = true;
    auto self = shared_from_this();
    fetchCloudText([self](auto text, auto record) {
        self->fetching = false;
        self->applyFetchedRecord(text, record);
    });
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
    cloud.accountStatus([cloud, completion = std::move(completion),
                         nothing](CloudContainer::AccountStatus status, auto) {
        if (status != CloudContainer::AccountStatus::Available) {
            nothing();
            return;
        }
        fetchTextRecord(cloud, [completion, nothing](auto record, auto text) {
            if (!record || !text) {
                nothing();
                return;
            }
            Dispatch::main([completion, text = std::move(*text), record = std::move(*record)] {
                completion(text, record);
            });
        });
    });
}

void DataHelper::fetchTextRecord(
    const CloudContainer& cloud,
    std::function<void(std::optional<CloudRecord>, std::optional<std::string>)> answer) {
    // Only the field the record format defines: a record naming its asset
    // in any number of other fields costs one check of that asset.
    cloud.privateCloudDatabase().fetchRecord(
        noteRecordID(),
        [answer = std::move(answer)](std::optional<CloudRecord> record, auto) {
            if (!record) {
                answer(std::nullopt, std::nullopt);
                return;
            }
            const auto* value = record->objectForKey(textContentsKey);
            const auto* asset = value ? std::get_if<CloudRecord::Asset>(value) : nullptr;
            if (!asset || !asset->fileURL()) {
                answer(std::move(record), std::nullopt);
                return;
            }
            // The folder is outside input: no links, nothing but a
            // regular file, and a bounded size.
            std::string bytes;
            if (FileManager::readRegularFile(*asset->fileURL(), bytes,
                                             CloudRecordStore::maxAssetBytes, false) != 0) {
                answer(std::move(record), std::nullopt);
                return;
            }
            answer(std::move(record), TextDecoder::decode(bytes));
        },
        std::vector<std::string>{textContentsKey});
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
    replaceLocalText(*text, *record);
}

void DataHelper::replaceLocalText(const std::string& text, const CloudRecord& record) {
    // Stored before the write: a version whose write failed is not written again.
    storeLastKnownRecord(record, text);
    // The local text is the user's own when this machine never saved or
    // applied it (a machine joining with a file of its own, edits made
    // while sync was off): it is kept before it is replaced.
    auto local = loadCustomBookmarksText();
    if (local.problem == ReadProblem::NotUtf8 || local.problem == ReadProblem::TooLarge)
        keepFileAside();
    else if (!local.problem && !local.text.empty() && local.text != text &&
             !isKnownText(local.text))
        keepAside(local.text);
    writeCustomBookmarksText(text);
    auto self = shared_from_this();
    Dispatch::main([self, text] {
        NotificationCenter::defaultCenter().post(Constants::cloudKitGotNewDataNotification);
        if (self->didFetchNewData)
            self->didFetchNewData(text);
    });
}

void DataHelper::uploadText(const std::string& text, std::function<void()> completion) {
    uploadEditedText(text, lastKnownRecordTag(), std::move(completion));
}

void DataHelper::uploadEditedText(const std::string& text, std::optional<std::string> basedOnTag,
                                  std::function<void()> completion) {
    if (!Constants::isUserSyncEnabled(settings()))
        return;
    auto done = [completion = std::move(completion)] {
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
    cloud.accountStatus([self, cloud, text, basedOnTag = std::move(basedOnTag),
                         done](CloudContainer::AccountStatus status, auto) {
        if (status != CloudContainer::AccountStatus::Available) {
            Dispatch::main(done);
            return;
        }
        // The version in the folder decides: the text replaces only the
        // version it was edited from.
        fetchTextRecord(cloud, [self, cloud, text, basedOnTag, done](auto current, auto cloudText) {
            Dispatch::main([self, cloud, text, basedOnTag, done, current, cloudText] {
                if (current && current->recordChangeTag() != basedOnTag) {
                    self->keepUnsentText(text, *current, cloudText);
                    done();
                    return;
                }
                auto record = self->makeTextRecord(text);
                if (!record) {
                    done();
                    return;
                }
                // The fetched record carries its change tag: the save fails
                // when another machine saved in between.
                CloudRecord toSave = current ? *current : *record;
                toSave.setObject(textContentsKey, *record->objectForKey(textContentsKey));
                cloud.privateCloudDatabase().saveRecord(
                    toSave, [self, cloud, text, done, sent = *record](auto saved, auto error) {
                        Dispatch::main([self, cloud, text, done, sent, saved, error] {
                            removeAssetFile(sent);
                            if (saved) {
                                self->storeLastKnownRecord(*saved, text);
                                done();
                                return;
                            }
                            if (!error || error->code != CloudError::Code::ServerRecordChanged) {
                                done();
                                return;
                            }
                            fetchTextRecord(cloud, [self, text, done](auto newer, auto newerText) {
                                Dispatch::main([self, text, done, newer, newerText] {
                                    if (newer)
                                        self->keepUnsentText(text, *newer, newerText);
                                    done();
                                });
                            });
                        });
                    });
            });
        });
    });
}

void DataHelper::keepUnsentText(const std::string& text, const CloudRecord& record,
                                const std::optional<std::string>& cloudText) {
    if (cloudText && *cloudText == text) {
        // Both machines hold the same text: nothing to keep or apply.
        storeLastKnownRecord(record, text);
        return;
    }
    if (!text.empty())
        keepAside(text);
    // Applied whatever version this machine knows: the file holds the text
    // that was not sent. An unreadable version is applied by a later fetch.
    if (cloudText)
        replaceLocalText(*cloudText, record);
}
