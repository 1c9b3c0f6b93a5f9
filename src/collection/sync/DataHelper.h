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
#include <vector>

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
    // The SHA-256 digests (hex) of the last texts this machine saved to,
    // applied from or kept aside from the cloud, newest last. A local text
    // that is none of them is the user's own and is kept aside before a
    // fetched text replaces it.
    static constexpr const char* knownTextDigestsKey = "knownCustomTextDigests";
    static constexpr std::size_t knownTextDigestsLimit = 16;
    // Posted on the main queue after a text was kept aside (keepAside()).
    static constexpr const char* keptAsideNotification = "customBookmarksKeptAsideNotification";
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
    // The change tag of that record; nullopt when none is stored.
    std::optional<std::string> lastKnownRecordTag() const;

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
    // Uploads a text based on the version this machine knows last
    // (uploadEditedText with lastKnownRecordTag()).
    void uploadText(const std::string& text, std::function<void()> completion = nullptr);
    // Replaces the cloud text with text, which was edited from the record
    // version basedOnTag (nullopt: from no version). When the folder holds
    // another version, it is not replaced: text is kept aside and that
    // version is applied here instead. Does nothing, and does not complete,
    // while the user has sync switched off.
    void uploadEditedText(const std::string& text, std::optional<std::string> basedOnTag,
                          std::function<void()> completion = nullptr);

    // Why a custom bookmarks file gave no text.
    enum class ReadProblem {
        NotUtf8,           // its bytes are no UTF-8 (nor UTF-16/32 with a byte-order mark)
        TooLarge,          // over maxCustomTextBytes
        NotRegularFile,    // a folder, a pipe, a device
        MissingLinkTarget, // a link whose target is not there
        NotReadable,       // no permission, or another error
    };
    struct CustomText {
        std::string text;
        // Set when the file is there (or is a link) but gave no text.
        std::optional<ReadProblem> problem;
    };
    // The custom bookmarks text and why there is none. A missing file is
    // created empty; a link is read through and never replaced, also when
    // its target is missing.
    static CustomText readCustomBookmarks(const std::string& path);
    CustomText loadCustomBookmarksText();
    std::string customBookmarksPath() const;

    // Replaces the custom bookmarks text whole. A link is written through
    // to its target, and a link whose target is missing is not written:
    // false, as for any failed write.
    static bool writeCustomBookmarksFile(const std::string& path, const std::string& text);
    bool writeCustomBookmarksText(const std::string& text);

    // Keeps text in a new owner-only file beside the custom bookmarks file,
    // named after it and the date ("text.txt.kept-2026-12-17T12-00-00"),
    // never replacing one; the path, or nullopt when it cannot be written.
    // The text counts as known from then on, so it is not kept twice.
    std::optional<std::string> keepAside(const std::string& text);
    // The same for the custom bookmarks file's bytes as they are (a file
    // that cannot be read as text).
    std::optional<std::string> keepFileAside();
    // The files kept aside beside the custom bookmarks file at path, newest first.
    static std::vector<std::string> keptAsideFiles(const std::string& path);

    // The custom bookmarks text; a missing file is first created empty. A file
    // that cannot be read gives the empty text.
    std::string readCustomBookmarksText();
    // The same for the file at path, on any thread. Anything but a regular
    // file, and a file over maxCustomTextBytes, reads as the empty text,
    // without blocking; reading stops at the size seen at the open.
    static std::string readCustomBookmarksFile(const std::string& path);
    static constexpr std::size_t maxCustomTextBytes = std::size_t(64) << 20;

private:
    DataHelper(std::shared_ptr<UserDefaults> settings, std::optional<std::string> cloudFolder);

    UserDefaults& settings() const;
    CloudContainer container() const;
    // Remembers the version: its date, its change tag and its text.
    void storeLastKnownRecord(const CloudRecord& record, const std::string& text);
    void rememberText(const std::string& text);
    bool isKnownText(const std::string& text) const;
    // Writes a fetched version over the local text, keeping a local text
    // that this machine never saved or applied aside first, and announces it.
    void replaceLocalText(const std::string& text, const CloudRecord& record);
    // An edited text could not be uploaded because the folder holds record,
    // another version: keeps text aside and applies that version.
    void keepUnsentText(const std::string& text, const CloudRecord& record,
                        const std::optional<std::string>& cloudText);
    // Fetches the record (its text field only) and reads its text, both
    // answered on the cloud queue; the record also when its text is unreadable.
    static void fetchTextRecord(
        const CloudContainer& cloud,
        std::function<void(std::optional<CloudRecord>, std::optional<std::string>)> answer);

    // A fetch started by the sync step has not answered yet.
    bool fetching = false;

    std::shared_ptr<UserDefaults> ownSettings;
    std::optional<std::string> cloudDirectory;
};
