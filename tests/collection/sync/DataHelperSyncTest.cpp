#include "collection/index/Constants.h"
#include "collection/sync/DataHelper.h"
#include "platform/cloud/CloudContainer.h"
#include "platform/files/FileManager.h"
#include "platform/files/UserDefaults.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/NotificationCenter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <future>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// One of the user's machines: its own settings, custom bookmarks file and
// sync object, sharing the cloud folder with the others.
struct Machine {
    std::shared_ptr<UserDefaults> settings;
    std::string customFile;
    std::shared_ptr<DataHelper> helper;
    std::vector<std::string> fetchedTexts; // what didFetchNewData was given

    std::string fileText() const { return TestSupport::readFile(customFile); }
    DataHelper* operator->() const { return helper.get(); }
};

class DataHelperSyncTest : public SandboxTest {
protected:
    void SetUp() override {
        SandboxTest::SetUp();
        cloudDir = root + "/cloud";
        fs::create_directories(cloudDir);
        observer = NotificationCenter::defaultCenter().addObserver(
            Constants::cloudKitGotNewDataNotification, [this] { ++notifications; });
    }
    void TearDown() override {
        drainMainQueue();
        NotificationCenter::defaultCenter().removeObserver(observer);
        SandboxTest::TearDown();
    }

    // A machine whose custom file holds text (no file when nullopt).
    std::unique_ptr<Machine> machine(const std::string& name,
                                     const std::optional<std::string>& text) {
        auto m = std::make_unique<Machine>();
        fs::create_directories(root + "/" + name);
        m->settings = std::make_shared<UserDefaults>(root + "/" + name + "/settings.plist");
        m->customFile = root + "/" + name + "/text.txt";
        m->settings->setString("customFilePath", m->customFile);
        if (text)
            TestSupport::writeFile(m->customFile, *text);
        m->helper = DataHelper::make(m->settings, cloudDir);
        Machine* raw = m.get();
        m->helper->didFetchNewData = [raw](const std::string& t) {
            raw->fetchedTexts.push_back(t);
        };
        return m;
    }

    // Runs what is already queued on the main thread.
    static void drainMainQueue() {
        bool drained = false;
        Dispatch::main([&] { drained = true; });
        ASSERT_TRUE(TestSupport::runUntil([&] { return drained; }));
    }

    static int prepare(Machine& m) {
        int completions = 0;
        m->prepareCloudRecord([&] { ++completions; });
        EXPECT_TRUE(TestSupport::runUntil([&] { return completions > 0; }));
        drainMainQueue();
        return completions;
    }

    // One fetch and its apply, as the sync step runs them.
    static void fetchAndApply(Machine& m) {
        bool done = false;
        m->fetchCloudText([&](auto text, auto record) {
            m->applyFetchedRecord(text, record);
            done = true;
        });
        ASSERT_TRUE(TestSupport::runUntil([&] { return done; }));
        drainMainQueue();
    }

    static void upload(Machine& m, const std::string& text) {
        // The editor writes the file first, then uploads.
        TestSupport::writeFile(m.customFile, text);
        bool done = false;
        m->uploadText(text, [&] { done = true; });
        ASSERT_TRUE(TestSupport::runUntil([&] { return done; }));
    }

    std::optional<CloudRecord> cloudRecord() const {
        std::promise<std::optional<CloudRecord>> promise;
        CloudContainer(DataHelper::containerIdentifier, cloudDir)
            .privateCloudDatabase()
            .fetchRecord(DataHelper::noteRecordID(),
                         [&](auto record, auto) { promise.set_value(std::move(record)); });
        return promise.get_future().get();
    }
    std::string cloudText() const {
        auto record = cloudRecord();
        if (!record)
            return "<no record>";
        auto asset =
            std::get_if<CloudRecord::Asset>(record->objectForKey(DataHelper::textContentsKey));
        return asset && asset->fileURL() ? TestSupport::readFile(*asset->fileURL()) : "<no asset>";
    }
    CloudRecord::Date cloudDate() const { return *cloudRecord()->modificationDate(); }

    // Stores a record of the given form directly, replacing what is there.
    void storeRecord(const CloudRecord& record) const {
        std::promise<bool> promise;
        CloudContainer(DataHelper::containerIdentifier, cloudDir)
            .privateCloudDatabase()
            .modifyRecords({record}, {}, CloudDatabase::SavePolicy::AllKeys,
                           [&](auto saved, auto, auto) { promise.set_value(saved.has_value()); });
        ASSERT_TRUE(promise.get_future().get());
    }
    std::string recordFolder() const {
        return cloudDir + "/" + DataHelper::containerIdentifier + "/_defaultZone/ckNoteRecordName";
    }

    std::string cloudDir;
    int notifications = 0;
    NotificationCenter::Token observer = 0;
};

TEST_F(DataHelperSyncTest, TwoMachinesExchangeTheirEditsAndTheLaterUploadWins) {
    auto a = machine("a", "Alpha,https://alpha.example\n");
    auto b = machine("b", "Beta,https://beta.example\n");

    // The first machine creates the record from its file; the second finds it.
    EXPECT_EQ(prepare(*a), 1);
    EXPECT_TRUE((*a)->readyToSync);
    EXPECT_EQ(cloudText(), "Alpha,https://alpha.example\n");
    EXPECT_EQ((*a)->lastKnownRecordDate(), cloudDate());
    EXPECT_EQ(prepare(*b), 1);
    EXPECT_TRUE((*b)->readyToSync);
    EXPECT_EQ(b->fileText(), "Beta,https://beta.example\n");
    EXPECT_EQ((*b)->lastKnownRecordDate(), DataHelper::distantPast);

    // The second machine has never seen this version: it takes it over.
    fetchAndApply(*b);
    EXPECT_EQ(b->fileText(), "Alpha,https://alpha.example\n");
    EXPECT_EQ((*b)->lastKnownRecordDate(), cloudDate());
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(b->fetchedTexts, std::vector<std::string>{"Alpha,https://alpha.example\n"});

    // An upload is picked up by the other machine and not written back to its own.
    upload(*a, "Alpha,https://alpha.example/v2\n");
    EXPECT_EQ((*a)->lastKnownRecordDate(), cloudDate());
    fetchAndApply(*a);
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(a->fetchedTexts.empty());
    fetchAndApply(*b);
    EXPECT_EQ(b->fileText(), "Alpha,https://alpha.example/v2\n");
    EXPECT_EQ(notifications, 2);

    // Both edit: the later upload wins on both machines.
    upload(*b, "from b\n");
    upload(*a, "from a, later\n");
    fetchAndApply(*b);
    fetchAndApply(*a);
    EXPECT_EQ(cloudText(), "from a, later\n");
    EXPECT_EQ(a->fileText(), "from a, later\n");
    EXPECT_EQ(b->fileText(), "from a, later\n");
    EXPECT_EQ(notifications, 3);
    EXPECT_EQ((*a)->lastKnownRecordDate(), (*b)->lastKnownRecordDate());
}

TEST_F(DataHelperSyncTest, PreparationWithoutAnAccountCreatesNothing) {
    fs::remove_all(cloudDir);
    auto m = machine("m", std::nullopt);
    EXPECT_EQ(prepare(*m), 1);
    EXPECT_FALSE((*m)->readyToSync);
    EXPECT_FALSE(FileManager::fileExists(cloudDir));
    EXPECT_FALSE(FileManager::fileExists(m->customFile));
    EXPECT_FALSE(m->settings->valueForKey(DataHelper::lastKnownRecordDateKey));
}

TEST_F(DataHelperSyncTest, AnEmptyLocalTextNeverCreatesTheRecordEvenWithSyncSwitchedOff) {
    // A machine joining with no file: the file is made empty, but a record of
    // the empty text would empty every other machine's file once carried there.
    auto m = machine("m", std::nullopt);
    m->settings->setBool("userSyncEnabled", false);
    EXPECT_EQ(prepare(*m), 1);
    EXPECT_FALSE((*m)->readyToSync);
    EXPECT_TRUE(FileManager::fileExists(m->customFile));
    EXPECT_EQ(m->fileText(), "");
    EXPECT_FALSE(cloudRecord());
    EXPECT_FALSE(m->settings->valueForKey(DataHelper::lastKnownRecordDateKey));
    EXPECT_EQ(prepare(*m), 1); // the next tick's try: still empty, still nothing
    EXPECT_FALSE(cloudRecord());

    // Another machine's text becomes the record and reaches this one.
    auto other = machine("other", "theirs,https://theirs.example\n");
    EXPECT_EQ(prepare(*other), 1);
    EXPECT_EQ(prepare(*m), 1);
    EXPECT_TRUE((*m)->readyToSync);
    m->settings->setBool("userSyncEnabled", true);
    fetchAndApply(*m);
    EXPECT_EQ(m->fileText(), "theirs,https://theirs.example\n");
    EXPECT_EQ(other->fileText(), "theirs,https://theirs.example\n");

    // Once ready, the completion runs before the call returns, and the cloud
    // is not asked (it is gone).
    fs::remove_all(cloudDir);
    int completions = 0;
    (*m)->prepareCloudRecord([&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE((*m)->readyToSync);
}

TEST_F(DataHelperSyncTest, TheTickAfterTheFirstTextIsWrittenCreatesTheRecord) {
    auto m = machine("m", "");
    EXPECT_EQ(prepare(*m), 1);
    EXPECT_FALSE((*m)->readyToSync);
    TestSupport::writeFile(m->customFile, "first,https://first.example\n");
    EXPECT_EQ(prepare(*m), 1);
    EXPECT_TRUE((*m)->readyToSync);
    EXPECT_EQ(cloudText(), "first,https://first.example\n");
    EXPECT_EQ((*m)->lastKnownRecordDate(), cloudDate());
}

TEST_F(DataHelperSyncTest, AnUnreadableLocalFileNeverBecomesTheCloudText) {
    // Latin-1 bytes: the file is there but reads as no text.
    auto a = machine("a", "Caf\xE9,https://cafe.example/\n");
    auto b = machine("b", "Mine,https://mine.example/\n");
    EXPECT_EQ(prepare(*a), 1);
    EXPECT_FALSE((*a)->readyToSync);
    EXPECT_FALSE(cloudRecord());
    EXPECT_EQ(a->fileText(), "Caf\xE9,https://cafe.example/\n");

    // The other machine's readable text becomes the record, and the first
    // machine's file is then replaced by it only at its next fetch, as usual.
    EXPECT_EQ(prepare(*b), 1);
    EXPECT_TRUE((*b)->readyToSync);
    EXPECT_EQ(cloudText(), "Mine,https://mine.example/\n");
    EXPECT_EQ(prepare(*a), 1);
    EXPECT_TRUE((*a)->readyToSync);
}

TEST_F(DataHelperSyncTest, FailedCreationPrintsTheErrorDescriptionAndNothingElse) {
    struct Case {
        const char* name;
        std::function<void()> breakTheCloud;
    };
    std::vector<Case> cases = {
        // A file where the container's folder belongs: nothing can be read or written.
        {"unwritable store",
         [&] { TestSupport::writeFile(cloudDir + "/" + DataHelper::containerIdentifier, "x"); }},
        // A record that exists but cannot be read: the plain save refuses to
        // replace it, so the other machine's text is not overwritten.
        {"damaged record",
         [&] {
             auto other = machine("other", "kept,https://kept.example\n");
             prepare(*other);
             TestSupport::writeFile(recordFolder() + "/record.json", "{damaged");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(cloudDir);
        fs::create_directories(cloudDir);
        c.breakTheCloud();
        std::string recordBefore = TestSupport::readFile(recordFolder() + "/record.json");

        // The error the store gives for this save, to compare the output with.
        std::promise<std::string> expected;
        auto probe = *DataHelper::make(std::make_shared<UserDefaults>(""), cloudDir)
                          ->makeTextRecord("probe");
        CloudContainer(DataHelper::containerIdentifier, cloudDir)
            .privateCloudDatabase()
            .saveRecord(probe, [&](auto, auto error) {
                expected.set_value(error ? error->localizedDescription : "<saved>");
            });
        std::string description = expected.get_future().get();
        ASSERT_NE(description, "<saved>");

        auto m = machine("m", "mine,https://mine.example\n");
        testing::internal::CaptureStdout();
        int completions = prepare(*m);
        std::string output = testing::internal::GetCapturedStdout();
        EXPECT_EQ(output, description + "\n");
        EXPECT_EQ(completions, 1);
        EXPECT_FALSE((*m)->readyToSync);
        EXPECT_FALSE(m->settings->valueForKey(DataHelper::lastKnownRecordDateKey));
        EXPECT_EQ(TestSupport::readFile(recordFolder() + "/record.json"), recordBefore);
    }
}

TEST_F(DataHelperSyncTest, ATickPreparesOnceTheFolderAppearsAndThenFetches) {
    fs::remove_all(cloudDir);
    auto m = machine("m", "mine,https://mine.example\n");
    // The launch: prepare, then start syncing in its completion.
    bool started = false;
    (*m)->prepareCloudRecord([&] {
        (*m)->startSyncing();
        started = true;
    });
    ASSERT_TRUE(TestSupport::runUntil([&] { return started; }));
    drainMainQueue();
    EXPECT_FALSE((*m)->readyToSync);
    EXPECT_TRUE((*m)->syncEnabled);
    ASSERT_TRUE((*m)->syncTimer);
    EXPECT_TRUE((*m)->syncTimer->isValid());
    EXPECT_EQ((*m)->syncTimer->interval(), std::chrono::milliseconds(30s));

    // Signing in: the next tick prepares and creates the record.
    fs::create_directories(cloudDir);
    (*m)->syncIfReady();
    ASSERT_TRUE(TestSupport::runUntil([&] { return (*m)->readyToSync; }));
    EXPECT_EQ(cloudText(), "mine,https://mine.example\n");

    // Ready: a tick fetches and applies another machine's upload.
    auto other = machine("other", "");
    prepare(*other);
    upload(*other, "theirs,https://theirs.example\n");
    (*m)->syncIfReady();
    ASSERT_TRUE(TestSupport::runUntil([&] { return notifications == 1; }));
    EXPECT_EQ(m->fileText(), "theirs,https://theirs.example\n");
}

TEST_F(DataHelperSyncTest, LaunchFetchesANewerTextRightAfterThePreparation) {
    auto a = machine("a", "cloud,https://cloud.example\n");
    prepare(*a);
    auto b = machine("b", "local,https://local.example\n");
    (*b)->prepareCloudRecord([&] { (*b)->startSyncing(); });
    ASSERT_TRUE(TestSupport::runUntil([&] { return notifications == 1; }));
    EXPECT_EQ(b->fileText(), "cloud,https://cloud.example\n");
}

TEST_F(DataHelperSyncTest, SyncSwitchedOffStopsUploadsAndFetchesButNotPreparation) {
    auto a = machine("a", "first\n");
    auto b = machine("b", "");
    prepare(*a);
    prepare(*b);
    (*b)->startSyncing();
    drainMainQueue();
    fetchAndApply(*b);
    int seen = notifications;
    a->settings->setBool("userSyncEnabled", false);
    b->settings->setBool("userSyncEnabled", false);

    // The upload does nothing and never completes.
    auto tag = cloudRecord()->recordChangeTag();
    bool completed = false;
    (*a)->uploadText("not sent\n", [&] { completed = true; });
    TestSupport::pump(100ms);
    EXPECT_FALSE(completed);
    EXPECT_EQ(cloudRecord()->recordChangeTag(), tag);

    // A fetch answers nothing at once; a tick while ready does nothing.
    b->settings->setBool("userSyncEnabled", true);
    upload(*b, "newer\n");
    b->settings->setBool("userSyncEnabled", false);
    bool answered = false;
    (*a)->fetchCloudText([&](auto text, auto record) { answered = !text && !record; });
    EXPECT_TRUE(answered);
    (*a)->startSyncing();
    (*a)->syncIfReady();
    TestSupport::pump(100ms);
    EXPECT_EQ(a->fileText(), "first\n");
    EXPECT_EQ(notifications, seen);

    // A tick while not ready still prepares.
    auto c = machine("c", "");
    c->settings->setBool("userSyncEnabled", false);
    (*c)->syncIfReady();
    ASSERT_TRUE(TestSupport::runUntil([&] { return (*c)->readyToSync; }));
    EXPECT_EQ(c->fileText(), "");
}

TEST_F(DataHelperSyncTest, UploadWhileNotReadyPreparesFromTheFileAndCompletesAtOnce) {
    std::string signedIn = cloudDir;
    cloudDir = root + "/never-signed-in";
    auto offline = machine("offline", "in the file\n");
    int completions = 0;
    (*offline)->uploadText("in the file\n", [&] { ++completions; });
    EXPECT_EQ(completions, 1); // prepared in vain, completed at once

    cloudDir = signedIn;
    auto m = machine("m", "saved by the editor\n");
    (*m)->uploadText("saved by the editor\n", [&] { ++completions; });
    EXPECT_EQ(completions, 2);
    ASSERT_TRUE(TestSupport::runUntil([&] { return (*m)->readyToSync; }));
    EXPECT_EQ(cloudText(), "saved by the editor\n");
    EXPECT_EQ((*m)->lastKnownRecordDate(), cloudDate());
    EXPECT_FALSE(FileManager::fileExists(root + "/never-signed-in"));
}

TEST_F(DataHelperSyncTest, RecordsWithoutAReadableTextApplyNothing) {
    auto assetFile = [&] {
        auto record = cloudRecord();
        return *std::get_if<CloudRecord::Asset>(record->objectForKey(DataHelper::textContentsKey))
                    ->fileURL();
    };
    struct Case {
        const char* name;
        std::function<void()> shape;
    };
    std::vector<Case> cases = {
        {"asset file missing", [&] { fs::remove(assetFile()); }},
        {"asset is a folder",
         [&] {
             std::string file = assetFile();
             fs::remove(file);
             fs::create_directory(file);
         }},
        {"asset is not text", [&] { TestSupport::writeFile(assetFile(), "caf\xC3\x28\xFF"); }},
        // A link placed in the synced folder must not copy a private file
        // into the custom bookmarks (and on to every machine at the next upload).
        {"asset is a link to a private file",
         [&] {
             TestSupport::writeFile(root + "/private", "secret,https://secret.example\n");
             std::string file = assetFile();
             fs::remove(file);
             fs::create_symlink(root + "/private", file);
         }},
        {"field missing",
         [&] {
             storeRecord(CloudRecord(DataHelper::textContentsKey, DataHelper::noteRecordID()));
         }},
        {"field holds a text",
         [&] {
             CloudRecord record(DataHelper::textContentsKey, DataHelper::noteRecordID());
             record.setObject(DataHelper::textContentsKey, "x,https://x.example");
             storeRecord(record);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(cloudDir);
        fs::create_directories(cloudDir);
        auto writer = machine("writer", "cloud text\n");
        prepare(*writer);
        c.shape();

        auto m = machine("m", "mine\n");
        (*m)->readyToSync = true;
        std::optional<std::optional<std::string>> fetched;
        bool recordGiven = true;
        (*m)->fetchCloudText([&](auto text, auto record) {
            fetched = text;
            recordGiven = record.has_value();
            (*m)->applyFetchedRecord(text, record);
        });
        ASSERT_TRUE(TestSupport::runUntil([&] { return fetched.has_value(); }));
        drainMainQueue();
        EXPECT_FALSE(*fetched);
        EXPECT_FALSE(recordGiven);
        EXPECT_EQ(m->fileText(), "mine\n");
        EXPECT_EQ(notifications, 0);
    }
}

TEST_F(DataHelperSyncTest, APartlyDeliveredTextWaitsForTheWholeOne) {
    auto a = machine("a", "one,https://one.example\ntwo,https://two.example\n");
    prepare(*a);
    auto b = machine("b", "mine\n");
    prepare(*b);
    auto asset =
        *std::get_if<CloudRecord::Asset>(cloudRecord()->objectForKey(DataHelper::textContentsKey))
             ->fileURL();
    std::string whole = TestSupport::readFile(asset);
    // The sync tool has written half of the asset so far.
    TestSupport::writeFile(asset, whole.substr(0, whole.size() / 2));
    fetchAndApply(*b);
    EXPECT_EQ(b->fileText(), "mine\n");
    EXPECT_EQ((*b)->lastKnownRecordDate(), DataHelper::distantPast);
    TestSupport::writeFile(asset, whole);
    fetchAndApply(*b);
    EXPECT_EQ(b->fileText(), whole);
    EXPECT_EQ(notifications, 1);
}

TEST_F(DataHelperSyncTest, MachinesConvergeOnTheVersionTheSyncToolKept) {
    auto a = machine("a", "shared\n");
    prepare(*a);
    auto b = machine("b", "");
    prepare(*b);
    fetchAndApply(*b);

    // Both save at nearly the same time, each into its own copy of the
    // folder; the sync tool keeps the first save, whose date is older.
    upload(*a, "from a\n");
    fs::copy(recordFolder(), root + "/kept", fs::copy_options::recursive);
    upload(*b, "from b, a moment later\n");
    fs::remove_all(recordFolder());
    fs::copy(root + "/kept", recordFolder(), fs::copy_options::recursive);
    ASSERT_LT(cloudDate(), (*b)->lastKnownRecordDate());

    fetchAndApply(*b);
    fetchAndApply(*a);
    EXPECT_EQ(b->fileText(), "from a\n");
    EXPECT_EQ(a->fileText(), "from a\n");
    EXPECT_EQ(notifications, 2); // b's first fetch, then the survivor
    // Settled: nothing more is applied, and later saves still win as before.
    fetchAndApply(*b);
    EXPECT_EQ(notifications, 2);
    upload(*b, "from b again\n");
    fetchAndApply(*a);
    EXPECT_EQ(a->fileText(), "from b again\n");
}

TEST_F(DataHelperSyncTest, FilesHoldingTheUserTextAreOwnerOnly) {
    auto mode = [](const std::string& path) {
        return fs::status(path).permissions() & fs::perms::all;
    };
    auto m = machine("m", std::nullopt);
    (*m)->readCustomBookmarksText(); // creates the missing custom file
    EXPECT_EQ(mode(m->customFile), fs::perms::owner_read | fs::perms::owner_write);
    auto record = (*m)->makeTextRecord("private,https://private.example\n");
    auto asset = *std::get_if<CloudRecord::Asset>(record->objectForKey(DataHelper::textContentsKey))
                      ->fileURL();
    EXPECT_EQ(mode(asset), fs::perms::owner_read | fs::perms::owner_write);
    fs::remove(asset);
    EXPECT_EQ(mode(m->settings->path()), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(DataHelperSyncTest, VersionDateReadsAnythingButADateAsTheDistantPast) {
    auto m = machine("m", "");
    const std::string key = DataHelper::lastKnownRecordDateKey;
    EXPECT_EQ((*m)->lastKnownRecordDate(), DataHelper::distantPast);
    for (const Value& value : {Value("2024-01-01T00:00:00Z"), Value(1700000000), Value(true),
                               Value(Value::Data{1, 2})}) {
        m->settings->setValue(key, value);
        EXPECT_EQ((*m)->lastKnownRecordDate(), DataHelper::distantPast);
    }
    Value::Date date{std::chrono::milliseconds(1700000000123)};
    m->settings->setValue(key, Value(date));
    EXPECT_EQ((*m)->lastKnownRecordDate(), date);
    // It outlives the run: a new store on the same file reads it back exactly.
    EXPECT_EQ(UserDefaults(m->settings->path()).dateForKey(key), date);
}

TEST_F(DataHelperSyncTest, AFailedLocalWriteStillRecordsTheVersion) {
    auto a = machine("a", "cloud\n");
    prepare(*a);
    auto m = machine("m", "");
    m->settings->setString("customFilePath", root + "/no/such/folder/text.txt");
    (*m)->readyToSync = true;
    fetchAndApply(*m);
    EXPECT_EQ((*m)->lastKnownRecordDate(), cloudDate());
    EXPECT_FALSE(FileManager::fileExists(root + "/no/such/folder/text.txt"));
    // The same version is not tried again.
    fetchAndApply(*m);
    EXPECT_EQ(notifications, 1);
}

} // namespace
