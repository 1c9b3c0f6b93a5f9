#pragma once

#include "platform/cloud/CloudContainer.h"
#include "platform/cloud/CloudRecord.h"
#include "platform/files/Value.h"
#include "platform/runtime/Timer.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class UserDefaults;

// The custom bookmarks text's keeper: reads the file and keeps it in step
// with the one cloud record that every machine of the user reads and writes.
// Its state belongs to the main thread; cloud answers hop there before they
// change it, write a file or run a caller's completion.
class DataHelper : public std::enable_shared_from_this<DataHelper> {
public:
    // The application's sync object: the standard settings and the default
    // cloud folder, both looked up at each use.
    static DataHelper& shared();
    // A sync object of its own: its settings store holds its version date,
    // "customFilePath" and "userSyncEnabled"; cloudDirectory is its account.
    static std::shared_ptr<DataHelper> make(std::shared_ptr<UserDefaults> settings,
                                            std::string cloudDirectory);

    static constexpr const char* containerIdentifier = "iCloud.com.pebblewright.Quillmote";
    // The record's type and the key of its one field, an asset holding the text.
    static constexpr const char* textContentsKey = "ckTextContentsKey";
    static constexpr const char* lastKnownRecordDateKey = "lastKnownTextRecordDate";
    // The change tag of the record version this machine last created,
    // uploaded or applied. When two machines save at nearly the same time and
    // the sync tool keeps one version, the other machine's newer date would
    // hide the survivor for good; a different tag shows that the folder holds
    // another version than the one this machine knows, and it is applied.
    static constexpr const char* lastKnownRecordTagKey = "lastKnownTextRecordTag";
    static constexpr std::chrono::seconds syncInterval{30};
    // The stand-in for a date before any record's.
    static constexpr Value::Date distantPast = Value::Date::min();
    static const CloudRecord::ID& noteRecordID();

    // Syncing was started for this run.
    bool syncEnabled = false;
    // Called on the main thread with a newer cloud text after it was written.
    std::function<void(const std::string&)> didFetchNewData;
    std::shared_ptr<Timer> syncTimer;
    // The cloud record is known to exist; stays set for the run.
    bool readyToSync = false;

    // The modification date of the last record this machine created, uploaded
    // or applied; the distant past when none is stored.
    Value::Date lastKnownRecordDate() const;

    // Checks the account and finds the record, or creates it from the local
    // text; never from an empty one, which would empty every other machine's
    // file: it stays not ready and tries again at the next tick. The
    // completion runs exactly once, on the main thread (at once when already
    // ready).
    void prepareCloudRecord(std::function<void()> completion = nullptr);
    // A record of the text, its asset a new file in the temporary folder;
    // nullopt when that file cannot be written.
    std::optional<CloudRecord> makeTextRecord(const std::string& text);

    // Starts the repeating sync timer and syncs at once.
    void startSyncing();
    void syncNow();
    // The timer's tick: syncs when ready, else prepares again.
    void syncIfReady();
    // The cloud text and its record; both absent when there is nothing to apply.
    void fetchCloudText(
        std::function<void(std::optional<std::string>, std::optional<CloudRecord>)> completion);
    // Writes a fetched text newer than the last known version to the custom
    // bookmarks file and announces it.
    void applyFetchedRecord(const std::optional<std::string>& text,
                            const std::optional<CloudRecord>& record);
    // Replaces the cloud text. Does nothing, and does not complete, while the
    // user has sync switched off.
    void uploadText(const std::string& text, std::function<void()> completion = nullptr);

    // The custom bookmarks text; a missing file is first created empty. A file
    // that cannot be read gives the empty text.
    std::string readCustomBookmarksText();
    // The same for the file at path, on any thread. Anything but a regular
    // file, and a file over maxCustomTextBytes, reads as the empty text,
    // without blocking; reading stops at the size seen at the open.
    static std::string readCustomBookmarksFile(const std::string& path);
    static constexpr std::size_t maxCustomTextBytes = std::size_t(64) << 20;

private:
    DataHelper(std::shared_ptr<UserDefaults> settings, std::optional<std::string> cloudDirectory);

    UserDefaults& settings() const;
    CloudContainer container() const;
    // Remembers the version: its date and its change tag.
    void storeLastKnownRecord(const CloudRecord& record);

    std::shared_ptr<UserDefaults> ownSettings;
    std::optional<std::string> cloudDirectory;
};
