#include "collection/model/Constants.h"
#include "collection/sync/DataHelper.h"
#include "platform/cloud/CloudContainer.h"
#include "platform/cloud/CloudRecordStore.h"
#include "platform/files/FileManager.h"
#include "platform/files/UserDefaults.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/NotificationCenter.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <future>
#include <sys/inotify.h>
#include <unistd.h>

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

    // The texts kept aside beside the machine's custom file, newest first;
    // each file is the owner's only.
    static std::vector<std::string> keptTexts(const Machine& m) {
        std::vector<std::string> texts;
        for (const auto& path : DataHelper::keptAsideFiles(m.customFile)) {
            EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write)
                << path;
            texts.push_back(TestSupport::readFile(path));
        }
        return texts;
    }

    std::string cloudDir;
    int notifications = 0;
    NotificationCenter::Token observer = 0;
};

TEST_F(DataHelperSyncTest, TwoMachinesExchangeTheirEditsAndNothingIsLost) {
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

    // The second machine has never seen this version: it takes it over, and
    // keeps its own text aside, which it never saved to the cloud.
    fetchAndApply(*b);
    EXPECT_EQ(b->fileText(), "Alpha,https://alpha.example\n");
    EXPECT_EQ((*b)->lastKnownRecordDate(), cloudDate());
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(b->fetchedTexts, std::vector<std::string>{"Alpha,https://alpha.example\n"});
    EXPECT_EQ(keptTexts(*b), std::vector<std::string>{"Beta,https://beta.example\n"});

    // An upload is picked up by the other machine and not written back to its own.
    upload(*a, "Alpha,https://alpha.example/v2\n");
    EXPECT_EQ((*a)->lastKnownRecordDate(), cloudDate());
    fetchAndApply(*a);
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(a->fetchedTexts.empty());
    fetchAndApply(*b);
    EXPECT_EQ(b->fileText(), "Alpha,https://alpha.example/v2\n");
    EXPECT_EQ(notifications, 2);

    // Both edit the same version: the first upload wins; the second machine
    // takes it over and keeps the text it could not send aside.
    upload(*b, "from b\n");
    upload(*a, "from a, edited from v2\n");
    EXPECT_EQ(cloudText(), "from b\n");
    EXPECT_EQ(a->fileText(), "from b\n");
    EXPECT_EQ(keptTexts(*a), std::vector<std::string>{"from a, edited from v2\n"});
    fetchAndApply(*b);
    fetchAndApply(*a);
    EXPECT_EQ(b->fileText(), "from b\n");
    EXPECT_EQ(notifications, 3);
    EXPECT_EQ((*a)->lastKnownRecordDate(), (*b)->lastKnownRecordDate());
    // Edited from the version it now knows, the next upload goes out.
    upload(*a, "from a, later\n");
    fetchAndApply(*b);
    EXPECT_EQ(b->fileText(), "from a, later\n");
    EXPECT_EQ(keptTexts(*b), std::vector<std::string>{"Beta,https://beta.example\n"});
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
    // The bytes it could not read are kept aside, as they were, before the
    // fetched text replaces them.
    fetchAndApply(*a);
    EXPECT_EQ(a->fileText(), "Mine,https://mine.example/\n");
    EXPECT_EQ(keptTexts(*a), std::vector<std::string>{"Caf\xE9,https://cafe.example/\n"});
}

TEST_F(DataHelperSyncTest, AnUploadEditedFromAnOlderVersionNeverReplacesANewerOne) {
    auto a = machine("a", "one,https://one.example\n");
    prepare(*a);
    auto b = machine("b", "");
    prepare(*b);
    fetchAndApply(*b);
    const auto v1 = (*b)->lastKnownRecordTag();
    ASSERT_TRUE(v1);

    // A adds a line and saves; B, still on the first version, then saves a
    // text of its own edited from it.
    upload(*a, "one,https://one.example\ntwo,https://two.example\n");
    const auto v2 = cloudRecord()->recordChangeTag();
    TestSupport::writeFile(b->customFile, "one,https://one.example\nbee,https://bee.example\n");
    bool done = false;
    (*b)->uploadEditedText("one,https://one.example\nbee,https://bee.example\n", v1,
                           [&] { done = true; });
    ASSERT_TRUE(TestSupport::runUntil([&] { return done; }));
    drainMainQueue();

    // A's line stays in the folder; B takes it, with B's line kept aside.
    EXPECT_EQ(cloudRecord()->recordChangeTag(), v2);
    EXPECT_EQ(cloudText(), "one,https://one.example\ntwo,https://two.example\n");
    EXPECT_EQ(b->fileText(), "one,https://one.example\ntwo,https://two.example\n");
    EXPECT_EQ(keptTexts(*b),
              std::vector<std::string>{"one,https://one.example\nbee,https://bee.example\n"});
    EXPECT_EQ((*b)->lastKnownRecordTag(), v2);
    EXPECT_EQ(b->fetchedTexts.back(), "one,https://one.example\ntwo,https://two.example\n");

    // Edited from the version it now has, B's upload goes out, and A's next
    // fetch takes it without keeping anything (A saved its text itself).
    upload(*b, "one,https://one.example\ntwo,https://two.example\nbee,https://bee.example\n");
    fetchAndApply(*a);
    EXPECT_EQ(a->fileText(),
              "one,https://one.example\ntwo,https://two.example\nbee,https://bee.example\n");
    EXPECT_TRUE(keptTexts(*a).empty());

    // The same text from both: nothing kept, nothing applied.
    int seen = notifications;
    done = false;
    (*a)->uploadEditedText(a->fileText(), v1, [&] { done = true; });
    ASSERT_TRUE(TestSupport::runUntil([&] { return done; }));
    drainMainQueue();
    EXPECT_TRUE(keptTexts(*a).empty());
    EXPECT_EQ(notifications, seen);
}

TEST_F(DataHelperSyncTest, KeptCopiesAreNeverOverwritten) {
    auto a = machine("a", "cloud\n");
    prepare(*a);
    auto b = machine("b", "");
    prepare(*b);
    // Three texts kept within one second get three files.
    std::vector<std::string> paths;
    for (const char* text : {"first\n", "second\n", "third\n"})
        paths.push_back((*b)->keepAside(text).value_or(""));
    const std::string name = fs::path(b->customFile).filename().string();
    for (const auto& path : paths)
        EXPECT_EQ(fs::path(path).filename().string().rfind(name + ".kept-20", 0), 0u) << path;
    EXPECT_EQ(fs::path(paths[0]).parent_path(), fs::path(b->customFile).parent_path());
    auto kept = keptTexts(*b);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<std::string>{"first\n", "second\n", "third\n"}));
    // A text kept once is known: it is not kept again when a fetch replaces it.
    TestSupport::writeFile(b->customFile, "second\n");
    fetchAndApply(*b);
    EXPECT_EQ(b->fileText(), "cloud\n");
    EXPECT_EQ(keptTexts(*b).size(), 3u);
}

TEST_F(DataHelperSyncTest, ALinkedCustomFileStaysALink) {
    auto a = machine("a", "cloud,https://cloud.example\n");
    prepare(*a);

    // A link to a file in another folder: read and written through.
    fs::create_directories(root + "/synced");
    TestSupport::writeFile(root + "/synced/bookmarks.txt", "cloud,https://cloud.example\n");
    auto b = machine("b", std::nullopt);
    fs::create_symlink(root + "/synced/bookmarks.txt", b->customFile);
    prepare(*b);
    fetchAndApply(*b);
    upload(*a, "newer,https://newer.example\n");
    fetchAndApply(*b);
    EXPECT_TRUE(fs::is_symlink(b->customFile));
    EXPECT_EQ(TestSupport::readFile(root + "/synced/bookmarks.txt"),
              "newer,https://newer.example\n");
    EXPECT_TRUE((*b)->writeCustomBookmarksText("mine\n"));
    EXPECT_TRUE(fs::is_symlink(b->customFile));
    EXPECT_EQ(TestSupport::readFile(root + "/synced/bookmarks.txt"), "mine\n");

    // Its target gone (the folder not mounted yet): it reads as empty, is
    // never replaced by a file, and nothing is written through it.
    fs::remove_all(root + "/synced");
    auto read = (*b)->loadCustomBookmarksText();
    EXPECT_EQ(read.text, "");
    EXPECT_EQ(read.problem, DataHelper::ReadProblem::MissingLinkTarget);
    EXPECT_EQ((*b)->readCustomBookmarksText(), "");
    EXPECT_FALSE((*b)->writeCustomBookmarksText("lost?\n"));
    upload(*a, "newest,https://newest.example\n");
    fetchAndApply(*b);
    EXPECT_TRUE(fs::is_symlink(b->customFile));
    EXPECT_FALSE(fs::exists(b->customFile));
    EXPECT_FALSE(fs::exists(root + "/synced"));
}

// Counts the opens of a file, as the kernel reports them. Closes are watched
// too: the kernel merges an event into an identical one not yet read, and
// an open followed by a close is never identical to the one before.
class OpenCounter {
public:
    explicit OpenCounter(const std::string& path) : fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        watch = inotify_add_watch(fd, path.c_str(), IN_OPEN | IN_CLOSE_NOWRITE);
        EXPECT_GE(watch, 0) << path;
    }
    ~OpenCounter() { ::close(fd); }
    int opens() {
        alignas(inotify_event) char buffer[1 << 16];
        for (;;) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                return count;
            for (char* p = buffer; p < buffer + n;) {
                auto* event = reinterpret_cast<inotify_event*>(p);
                count += (event->mask & IN_OPEN) != 0;
                p += sizeof(inotify_event) + event->len;
            }
        }
    }

private:
    int fd;
    int watch = -1;
    int count = 0;
};

TEST_F(DataHelperSyncTest, ARecordNamingItsAssetInManyFieldsIsCheckedOnce) {
    auto writer = machine("writer", std::string(1 << 20, 'x') + ",https://big.example\n");
    prepare(*writer);
    // A crafted record file: thousands of fields that are no part of the
    // record format, each naming the asset with its right length and digest.
    std::string recordPath = recordFolder() + "/record.json";
    auto stored = *CloudRecordStore::parseRecordFile(TestSupport::readFile(recordPath));
    const auto assetName = stored.fields.at(DataHelper::textContentsKey).value;
    for (int i = 0; i < 2000; ++i)
        stored.fields["extra" + std::to_string(i)] = {true, assetName};
    TestSupport::writeFile(recordPath, CloudRecordStore::recordFileText(stored));
    ASSERT_LE(TestSupport::readFile(recordPath).size(), CloudRecordStore::maxRecordFileBytes);

    auto m = machine("m", "");
    prepare(*m);
    OpenCounter assetOpens(recordFolder() + "/" + assetName);
    fetchAndApply(*m);
    EXPECT_EQ(m->fileText(), writer->fileText());
    // Once to check it, once to read the text.
    EXPECT_LE(assetOpens.opens(), 2);

    // Ticks while a fetch runs start no other.
    OpenCounter recordOpens(recordPath);
    (*m)->startSyncing(); // syncs at once
    for (int i = 0; i < 4; ++i)
        (*m)->syncIfReady();
    drainMainQueue();
    ASSERT_TRUE(TestSupport::runUntil([&] {
        bool idle = false;
        // The cloud queue is serial: this answers after the fetches before it.
        CloudContainer(DataHelper::containerIdentifier, cloudDir).accountStatus([&](auto, auto) {
            Dispatch::main([&] { idle = true; });
        });
        return TestSupport::runUntil([&] { return idle; });
    }));
    drainMainQueue();
    EXPECT_EQ(recordOpens.opens(), 1) << "record file opens";
}

TEST_F(DataHelperSyncTest, CloudWorkRunsWhileTheGlobalPoolIsBusy) {
    auto a = machine("a", "cloud,https://cloud.example\n");
    prepare(*a);
    // Every thread of the pool the importers read on is taken.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const int threads = QThreadPool::globalInstance()->maxThreadCount();
    std::atomic<int> started = 0;
    for (int i = 0; i < threads; ++i)
        Dispatch::global([released, &started] {
            ++started;
            released.wait();
        });
    ASSERT_TRUE(TestSupport::runUntil([&] { return started == threads; }));
    auto b = machine("b", "");
    const bool prepared = prepare(*b) == 1;
    bool fetched = false;
    if (prepared)
        (*b)->fetchCloudText([&](auto text, auto record) {
            (*b)->applyFetchedRecord(text, record);
            fetched = true;
        });
    const bool done = TestSupport::runUntil([&] { return fetched; });
    release.set_value();
    QThreadPool::globalInstance()->waitForDone();
    EXPECT_TRUE(prepared);
    EXPECT_TRUE(done);
    drainMainQueue();
    EXPECT_EQ(b->fileText(), "cloud,https://cloud.example\n");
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
    fetchAndApply(*other);
    upload(*other, "theirs,https://theirs.example\n");
    ASSERT_EQ(notifications, 1); // the other machine's apply
    (*m)->syncIfReady();
    ASSERT_TRUE(TestSupport::runUntil([&] { return notifications == 2; }));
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
    fs::copy(recordFolder(), root + "/before", fs::copy_options::recursive);
    upload(*a, "from a\n");
    fs::copy(recordFolder(), root + "/kept", fs::copy_options::recursive);
    fs::remove_all(recordFolder());
    fs::copy(root + "/before", recordFolder(), fs::copy_options::recursive);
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
