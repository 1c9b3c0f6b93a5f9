/*
 * Exercises a file-backed record database: a container rooted at a local folder hands out a
 * private database whose records live under <container>/_defaultZone/<name>/ as a record.json file
 * beside .asset files. The fixture builds Note records whose asset file and "version" field hold
 * the same text, and it waits on a promise for each asynchronous answer. The tests cover account
 * status taken from the folder's existence, change-tag conflicts, modification dates that only
 * move forward, and strict parsing of record files. They also check refusal to follow links, open
 * FIFOs or read oversized files, record names that stay inside the zone, and readers racing a
 * writer through CloudRecordStore directly.
 */
#include "platform/cloud/CloudContainer.h"
#include "platform/files/FileManager.h"
#include "platform/runtime/Dispatch.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <sys/stat.h>
#include <thread>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const char* containerID = "iCloud.com.pebblewright.Quillmote";

struct Answer {
    std::optional<CloudRecord> record;
    std::optional<CloudError> error;
    bool onMainThread = true;
};

// Waits for one answer; answers come on the pool, so no event loop is needed.
template <typename Start> Answer await(Start start) {
    // The promise is shared because a std::promise cannot be copied, while the callback handed to
    // the database may be.
    auto promise = std::make_shared<std::promise<Answer>>();
    auto future = promise->get_future();
    start([promise](std::optional<CloudRecord> record, std::optional<CloudError> error) {
        // The thread is recorded inside the callback, so tests can check where answers are
        // delivered.
        promise->set_value({std::move(record), std::move(error), Dispatch::isMainThread()});
    });
    EXPECT_EQ(future.wait_for(10s), std::future_status::ready);
    return future.get();
}

class CloudContainerTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        cloudDir = root + "/cloud";
        fs::create_directories(cloudDir);
    }

    CloudContainer container() const { return CloudContainer(containerID, cloudDir); }

    // A fresh container is built from cloudDir on every call, so a test that changes cloudDir
    // changes where later calls look.
    Answer fetch(const std::string& name = "ckNoteRecordName") const {
        auto db = container().privateCloudDatabase();
        // Capturing by reference is fine because await blocks until the answer arrives.
        return await([&](auto done) { db.fetchRecord({name}, done); });
    }
    Answer save(const CloudRecord& record) const {
        auto db = container().privateCloudDatabase();
        return await([&](auto done) { db.saveRecord(record, done); });
    }
    Answer saveAll(const CloudRecord& record) const {
        auto db = container().privateCloudDatabase();
        return await([&](auto done) {
            // AllKeys saves without regard to the stored version; the first saved record, if any,
            // is passed on as the answer.
            db.modifyRecords({record}, {}, CloudDatabase::SavePolicy::AllKeys,
                             [done](auto saved, auto, auto error) {
                                 done(saved && !saved->empty() ? std::optional(saved->front())
                                                               : std::nullopt,
                                      error);
                             });
        });
    }

    // A record of type "Note" whose asset holds text and whose "version" field names it.
    CloudRecord note(const std::string& text, const std::string& name = "ckNoteRecordName") {
        // The counter gives each asset source file a distinct path, so several notes in one test
        // never share a file.
        std::string file = root + "/asset-" + std::to_string(++assets);
        TestSupport::writeFile(file, text);
        CloudRecord record("Note", {name});
        record.setObject("body", CloudRecord::Asset(file));
        // The version field repeats the asset text, which the concurrent-reader test compares
        // against the asset's bytes.
        record.setObject("version", text);
        return record;
    }

    std::string recordFolder(const std::string& name = "ckNoteRecordName") const {
        return cloudDir + "/" + containerID + "/_defaultZone/" + name;
    }

    static std::string assetText(const CloudRecord& record) {
        auto asset = std::get_if<CloudRecord::Asset>(record.objectForKey("body"));
        // A missing field or file comes back as a readable marker, so comparisons fail with a
        // clear value instead of crashing.
        if (!asset || !asset->fileURL())
            return "<no file>";
        return TestSupport::readFile(*asset->fileURL());
    }

    std::string cloudDir;
    int assets = 0;
};

TEST_F(CloudContainerTest, AccountIsAvailableExactlyWhenTheFolderExists) {
    auto status = [&](const std::string& dir) {
        std::promise<std::pair<CloudContainer::AccountStatus, bool>> promise;
        // The promise is captured by reference, which is fine because get() below blocks until the
        // callback has run.
        CloudContainer(containerID, dir).accountStatus([&](auto s, auto error) {
            promise.set_value({s, error.has_value()});
        });
        return promise.get_future().get();
    };
    EXPECT_EQ(status(cloudDir), std::make_pair(CloudContainer::AccountStatus::Available, false));
    // A missing folder and a plain file in its place both count as no account and come with an
    // error.
    EXPECT_EQ(status(root + "/missing"),
              std::make_pair(CloudContainer::AccountStatus::NoAccount, true));
    TestSupport::writeFile(root + "/plain-file", "x");
    EXPECT_EQ(status(root + "/plain-file"),
              std::make_pair(CloudContainer::AccountStatus::NoAccount, true));

    // Without an account nothing is read or written, and no folder appears.
    cloudDir = root + "/missing";
    // Saving with no account fails as NotAuthenticated, and the check that follows shows no folder
    // was created.
    Answer saved = save(note("text"));
    ASSERT_TRUE(saved.error);
    EXPECT_EQ(saved.error->code, CloudError::Code::NotAuthenticated);
    EXPECT_FALSE(FileManager::fileExists(cloudDir));
    EXPECT_EQ(fetch().error->code, CloudError::Code::NotAuthenticated);
}

TEST_F(CloudContainerTest, SavedRecordsComeBackWithTheirFieldsAndServerDates) {
    // Before any save, fetching the record reports UnknownItem.
    EXPECT_EQ(fetch().error->code, CloudError::Code::UnknownItem);

    auto before = std::chrono::system_clock::now();
    Answer saved = save(note("caf\xC3\xA9,https://example.org\n"));
    ASSERT_TRUE(saved.record) << saved.error->localizedDescription;
    // Answers arrive on a pool thread, not the main thread.
    EXPECT_FALSE(saved.onMainThread);
    ASSERT_TRUE(saved.record->modificationDate());
    auto date = *saved.record->modificationDate();
    // Stored dates are whole milliseconds, as the next line checks, so truncation can put a date
    // up to 1 ms before the earlier reading.
    EXPECT_GE(date, before - 1ms);
    EXPECT_EQ(date.time_since_epoch() % 1ms, CloudRecord::Date::duration::zero());
    EXPECT_TRUE(FileManager::fileExists(recordFolder() + "/record.json"));

    Answer fetched = fetch();
    ASSERT_TRUE(fetched.record);
    EXPECT_FALSE(fetched.onMainThread);
    EXPECT_EQ(fetched.record->recordType(), "Note");
    EXPECT_EQ(fetched.record->modificationDate(), saved.record->modificationDate());
    // The fetched record carries the same modification date and change tag that the save returned.
    EXPECT_EQ(fetched.record->recordChangeTag(), saved.record->recordChangeTag());
    EXPECT_EQ(*std::get_if<std::string>(fetched.record->objectForKey("version")),
              "caf\xC3\xA9,https://example.org\n");
    EXPECT_EQ(assetText(*fetched.record), "caf\xC3\xA9,https://example.org\n");
    // The asset is the store's own copy, not the file handed to the save.
    auto asset = std::get_if<CloudRecord::Asset>(fetched.record->objectForKey("body"));
    // rfind(prefix, 0) == 0 tests that the path starts with the record folder.
    EXPECT_EQ(asset->fileURL()->rfind(recordFolder(), 0), 0u);
}

TEST_F(CloudContainerTest, PlainSavesRefuseToReplaceOtherVersionsAndAllKeysReplacesAnything) {
    ASSERT_TRUE(save(note("first")).record);

    // A new record over an existing one.
    Answer conflict = save(note("second"));
    // A newly built record carries no change tag, so it cannot overwrite the stored one and the
    // stored text stays "first".
    ASSERT_TRUE(conflict.error);
    EXPECT_EQ(conflict.error->code, CloudError::Code::ServerRecordChanged);
    EXPECT_EQ(assetText(*fetch().record), "first");

    // The fetched version may be saved back; once replaced, it may not.
    CloudRecord fetched = *fetch().record;
    fetched.setObject("version", "edited");
    ASSERT_TRUE(save(fetched).record);
    // The save gave the stored record a new tag, so the old fetched copy no longer matches.
    EXPECT_EQ(save(fetched).error->code, CloudError::Code::ServerRecordChanged);

    Answer replaced = saveAll(note("third"));
    ASSERT_TRUE(replaced.record);
    EXPECT_EQ(assetText(*fetch().record), "third");
    // The replaced versions' assets are gone: one asset file is left.
    int assetFiles = 0;
    for (const auto& entry : fs::directory_iterator(recordFolder()))
        assetFiles += entry.path().extension() == ".asset";
    EXPECT_EQ(assetFiles, 1);
}

TEST_F(CloudContainerTest, ModificationDatesOnlyMoveForward) {
    std::vector<CloudRecord::Date> dates;
    // Twenty saves in quick succession still get strictly increasing dates, even when the clock
    // shows the same millisecond.
    for (int i = 0; i < 20; ++i)
        dates.push_back(*saveAll(note("v" + std::to_string(i))).record->modificationDate());
    for (std::size_t i = 1; i < dates.size(); ++i)
        EXPECT_GT(dates[i], dates[i - 1]);

    // A stored date ahead of this machine's clock (another machine's clock,
    // or a clock set back) is still followed by a later one.
    std::string path = recordFolder() + "/record.json";
    auto stored = CloudRecordStore::parseRecordFile(TestSupport::readFile(path));
    ASSERT_TRUE(stored);
    // Moves the stored date one day ahead of this machine's clock.
    stored->modificationMilliseconds += 24LL * 3600 * 1000;
    TestSupport::writeFile(path, CloudRecordStore::recordFileText(*stored));
    auto next = *saveAll(note("after")).record->modificationDate();
    // The next date is exactly one millisecond after the stored one, since the clock lags behind
    // it.
    EXPECT_EQ(next.time_since_epoch(),
              std::chrono::milliseconds(stored->modificationMilliseconds + 1));
}

// Each case damages a freshly saved record and fetches it again. Damage to an asset still returns
// the record, but its asset has no file URL. Damage to the record file, a link in place of the
// record folder, or an asset name with path parts fails the whole fetch with StorageFailure.
TEST_F(CloudContainerTest, MissingAssetsAndDamagedRecordsAreReportedNotGuessed) {
    struct Case {
        const char* name;
        std::function<void(const std::string& folder, const std::string& assetFile)> damage;
        bool recordComesBack;
    };
    std::vector<Case> cases = {
        {"asset removed", [](auto&, auto& asset) { fs::remove(asset); }, true},
        {"asset is a folder",
         [](auto&, auto& asset) {
             fs::remove(asset);
             fs::create_directory(asset);
         },
         true},
        {"record file not JSON",
         [](auto& folder, auto&) { TestSupport::writeFile(folder + "/record.json", "{oops"); },
         false},
        // What another machine, or anyone who can write to the synced folder,
        // may leave there: never followed, never waited on, never read unbounded.
        {"asset partly delivered", [](auto&, auto& asset) { TestSupport::writeFile(asset, "te"); },
         true},
        {"asset is a link to a private file",
         [this](auto&, auto& asset) {
             TestSupport::writeFile(root + "/private", "text");
             fs::remove(asset);
             fs::create_symlink(root + "/private", asset);
         },
         true},
        {"asset is a FIFO",
         [](auto&, auto& asset) {
             fs::remove(asset);
             ::mkfifo(asset.c_str(), 0600);
         },
         true},
        {"asset of an older record file is huge",
         [](auto& folder, auto& asset) {
             auto stored =
                 *CloudRecordStore::parseRecordFile(TestSupport::readFile(folder + "/record.json"));
             // Clearing the asset checks leaves a record file with no recorded length or hash for
             // its asset.
             stored.assetChecks.clear();
             TestSupport::writeFile(folder + "/record.json",
                                    CloudRecordStore::recordFileText(stored));
             fs::resize_file(asset, std::uintmax_t(1) << 30); // sparse
         },
         true},
        {"record file is a link",
         [this](auto& folder, auto&) {
             fs::rename(folder + "/record.json", root + "/elsewhere.json");
             fs::create_symlink(root + "/elsewhere.json", folder + "/record.json");
         },
         false},
        {"record file is a FIFO",
         [](auto& folder, auto&) {
             fs::remove(folder + "/record.json");
             ::mkfifo((folder + "/record.json").c_str(), 0600);
         },
         false},
        {"record file is huge",
         [](auto& folder, auto&) {
             // One byte over the record file size limit.
             fs::resize_file(folder + "/record.json", CloudRecordStore::maxRecordFileBytes + 1);
         },
         false},
        {"record folder is a link",
         [this](auto& folder, auto&) {
             fs::rename(folder, root + "/elsewhere");
             fs::create_directory_symlink(root + "/elsewhere", folder);
         },
         false},
        {"asset named outside its folder",
         [](auto& folder, auto&) {
             auto stored =
                 *CloudRecordStore::parseRecordFile(TestSupport::readFile(folder + "/record.json"));
             // An asset name with path components must not be resolved outside the record folder.
             stored.fields["body"].value = "../../../../../etc/passwd.asset";
             TestSupport::writeFile(folder + "/record.json",
                                    CloudRecordStore::recordFileText(stored));
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from an empty container folder and a newly saved record.
        fs::remove_all(cloudDir + "/" + containerID);
        ASSERT_TRUE(saveAll(note("text")).record);
        Answer stored = fetch();
        auto asset = std::get_if<CloudRecord::Asset>(stored.record->objectForKey("body"));
        c.damage(recordFolder(), *asset->fileURL());
        Answer fetched = fetch();
        if (c.recordComesBack) {
            ASSERT_TRUE(fetched.record);
            auto damaged = std::get_if<CloudRecord::Asset>(fetched.record->objectForKey("body"));
            ASSERT_NE(damaged, nullptr);
            // The field is kept as an asset, but with no file to read.
            EXPECT_FALSE(damaged->fileURL());
        } else {
            EXPECT_FALSE(fetched.record);
            ASSERT_TRUE(fetched.error);
            EXPECT_EQ(fetched.error->code, CloudError::Code::StorageFailure);
        }
    }

    // Saving never writes through a linked record folder.
    fs::remove_all(cloudDir + "/" + containerID);
    fs::create_directories(root + "/outside");
    fs::create_directories(cloudDir + "/" + containerID + "/_defaultZone");
    // The record folder is a link to a folder outside the container; the save must fail and leave
    // that folder empty.
    fs::create_directory_symlink(root + "/outside", recordFolder());
    EXPECT_EQ(saveAll(note("text")).error->code, CloudError::Code::StorageFailure);
    EXPECT_TRUE(fs::is_empty(root + "/outside"));

    // An asset to save whose file is gone stores nothing.
    fs::remove_all(cloudDir + "/" + containerID);
    CloudRecord record = note("text");
    fs::remove(*std::get_if<CloudRecord::Asset>(record.objectForKey("body"))->fileURL());
    // The source file is removed before the save, so it fails with AssetFileNotFound and, as the
    // next check shows, no record is left behind.
    EXPECT_EQ(saveAll(record).error->code, CloudError::Code::AssetFileNotFound);
    EXPECT_EQ(fetch().error->code, CloudError::Code::UnknownItem);
}

TEST_F(CloudContainerTest, RecordFilesAreParsedStrictly) {
    // Text written by recordFileText must parse back to an equal record, with and without asset
    // checks.
    CloudRecordStore::StoredRecord good{"Note", "TAG", 1700000000123, {}, {}};
    good.fields["body"] = {true, "0A1B-2C.asset"};
    // A string field with quotes and a newline, which must survive escaping.
    good.fields["title"] = {false, "a \"quoted\" text\n"};
    EXPECT_EQ(CloudRecordStore::parseRecordFile(CloudRecordStore::recordFileText(good)), good);
    // An asset check holds a length and a 64-character hash.
    good.assetChecks["0A1B-2C.asset"] = {12, std::string(64, 'a')};
    EXPECT_EQ(CloudRecordStore::parseRecordFile(CloudRecordStore::recordFileText(good)), good);

    // Each text breaks one rule. The cases are: empty text; an array; a missing change tag; an
    // empty type; a negative, fractional or out-of-range date; fields that are not an object. Then
    // come a field with both asset and string, asset names with a slash or with nothing before
    // .asset, and an unknown field kind. Last come assets that are not an object, an asset key
    // with a slash, a negative length, a short hash, and a missing hash.
    const char* bad[] = {
        "",
        "[]",
        R"({"recordType":"Note","modificationDate":1,"fields":{}})",
        R"({"recordType":"","recordChangeTag":"t","modificationDate":1,"fields":{}})",
        R"({"recordType":"N","recordChangeTag":"t","modificationDate":-1,"fields":{}})",
        R"({"recordType":"N","recordChangeTag":"t","modificationDate":1.5,"fields":{}})",
        R"({"recordType":"N","recordChangeTag":"t","modificationDate":1e300,"fields":{}})",
        R"({"recordType":"N","recordChangeTag":"t","modificationDate":1,"fields":[]})",
        R"({"recordType":"N","recordChangeTag":"t","modificationDate":1,"fields":{"a":{"asset":"x.asset","string":"y"}}})",
        R"({"recordType":"N","recordChangeTag":"t","modificationDate":1,"fields":{"a":{"asset":"a/b.asset"}}})",
        R"({"recordType":"N","recordChangeTag":"t","modificationDate":1,"fields":{"a":{"asset":".asset"}}})",
        R"({"recordType":"N","recordChangeTag":"t","modificationDate":1,"fields":{"a":{"number":3}}})",
        R"({"recordType":"N","recordChangeTag":"t","modificationDate":1,"fields":{},"assets":[]})",
        R"({"recordType":"N","recordChangeTag":"t","modificationDate":1,"fields":{},"assets":{"a/b.asset":{"length":1,"sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}}})",
        R"({"recordType":"N","recordChangeTag":"t","modificationDate":1,"fields":{},"assets":{"x.asset":{"length":-1,"sha256":"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"}}})",
        R"({"recordType":"N","recordChangeTag":"t","modificationDate":1,"fields":{},"assets":{"x.asset":{"length":1,"sha256":"AAAA"}}})",
        R"({"recordType":"N","recordChangeTag":"t","modificationDate":1,"fields":{},"assets":{"x.asset":{"length":1}}})",
    };
    for (const char* text : bad)
        EXPECT_FALSE(CloudRecordStore::parseRecordFile(text)) << text;
}

TEST_F(CloudContainerTest, RecordNamesStayInsideTheirZoneFolder) {
    // Dot segments, absolute paths, slashes, an encoded slash and non-ASCII text must all map to
    // their own folder inside the zone.
    const std::string names[] = {"..",
                                 ".",
                                 "../../escape",
                                 "/absolute",
                                 "a/b",
                                 "a%2Fb",
                                 "\xC3\xBC"
                                 "ber"};
    for (const auto& name : names)
        ASSERT_TRUE(saveAll(note("text of " + name, name)).record) << name;
    for (const auto& name : names)
        EXPECT_EQ(assetText(*fetch(name).record), "text of " + name) << name;
    // Nothing was written beside the container's folder.
    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(cloudDir))
        top.push_back(entry.path().filename().string());
    // Only the container's folder appears at the top of cloudDir.
    EXPECT_EQ(top, std::vector<std::string>{containerID});
    std::size_t zoneEntries = 0;
    for ([[maybe_unused]] const auto& entry :
         fs::directory_iterator(cloudDir + "/" + containerID + "/_defaultZone"))
        ++zoneEntries;
    // One zone entry per name shows that no two names collided on one folder.
    EXPECT_EQ(zoneEntries, std::size(names));
}

TEST_F(CloudContainerTest, ReadersNeverSeeARecordWithoutItsAsset) {
    // One machine saves over and over while two others fetch; each fetched
    // record's asset exists and holds the version its record names, unless it
    // was replaced in the moment between the fetch and the read.
    ASSERT_TRUE(saveAll(note("version 0")).record);
    // These flags and counters are shared by the writer thread and both reader threads.
    std::atomic<bool> writing{true};
    std::atomic<int> checked{0};
    std::atomic<int> faults{0};
    auto reader = [&] {
        // Each reader opens its own store on the same folder.
        CloudRecordStore store(cloudDir, containerID);
        while (writing) {
            auto result = store.fetch({"ckNoteRecordName"});
            // A fetch that fails during a replacement counts as a fault: the record must stay
            // readable throughout.
            if (!result.record) {
                ++faults;
                continue;
            }
            auto asset = std::get_if<CloudRecord::Asset>(result.record->objectForKey("body"));
            auto version = std::get_if<std::string>(result.record->objectForKey("version"));
            if (!asset || !asset->fileURL() || !version) {
                ++faults;
                continue;
            }
            auto bytes = FileManager::readData(*asset->fileURL());
            // The read asset's bytes must match the version text of the record that named them.
            if (bytes) {
                faults += *bytes != *version;
                ++checked;
            } else if (store.fetch({"ckNoteRecordName"}).record->recordChangeTag() ==
                       result.record->recordChangeTag()) {
                ++faults; // gone while its record is still the stored one
            }
        }
    };
    std::thread first(reader), second(reader);
    CloudRecordStore writer(cloudDir, containerID);
    for (int i = 1; i <= 150; ++i)
        ASSERT_TRUE(writer
                        .save(note("version " + std::to_string(i) + std::string(i * 50, '.')),
                              CloudRecordStore::SavePolicy::AllKeys)
                        .record);
    writing = false;
    first.join();
    second.join();
    EXPECT_EQ(faults, 0);
    EXPECT_GT(checked, 0);
}

} // namespace

TEST_F(CloudContainerTest, AnAssetThatJustArrivedWithAnOldModificationTimeIsKept) {
    ASSERT_TRUE(saveAll(note("first")).record);
    // Another machine's asset, delivered by a sync tool that keeps its mtime;
    // its record file has not arrived yet.
    std::string arrived = recordFolder() + "/0B5E5A57-1D2C-4E0F-9A8B-7C6D5E4F3A2B.asset";
    TestSupport::writeFile(arrived, "theirs");
    // UTIME_OMIT leaves the access time alone, while the modification time is set one day back.
    struct timespec times[2] = {{0, UTIME_OMIT}, {std::time(nullptr) - 24 * 3600, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, arrived.c_str(), times, 0), 0);
    // A later save must leave the unreferenced arrived asset in place despite its old modification
    // time.
    ASSERT_TRUE(saveAll(note("second")).record);
    EXPECT_TRUE(fs::exists(arrived));
}
