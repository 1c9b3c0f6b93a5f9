#include "InlineImporter.h"
#include "collection/importers/BookmarksImporter.h"
#include "collection/index/Bookmarks.h"
#include "collection/index/MarkIndex.h"
#include "collection/index/MarkRows.h"
#include "collection/model/Constants.h"
#include "platform/files/SecurityScopedBookmark.h"
#include "platform/files/UserDefaults.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Timer.h"
#include "support/BookmarksSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <random>
#include <set>
#include <thread>
#include <utility>

using Source = Mark::Source;
using Marks = std::vector<Mark>;

namespace {

using TestSupport::mark;

// Delivers from a thread of the global pool, as the Safari and Chromium
// importers do.
class PoolImporter : public BookmarksImporter {
public:
    explicit PoolImporter(Marks delivered) : marks(std::move(delivered)) {}
    void getBookmarks(Completion completion) override {
        Dispatch::global([marks = marks, completion] { completion(marks); });
    }
    Marks marks;
};

// Hands over plain marks, views into text of its own, from a thread of the
// global pool; never asked for Marks.
class PlainImporter : public BookmarksImporter {
public:
    PlainImporter(std::vector<std::pair<std::string, std::string>> delivered,
                  std::weak_ptr<const void>& textAlive)
        : fields(std::make_shared<std::vector<std::pair<std::string, std::string>>>(
              std::move(delivered))) {
        textAlive = fields;
    }
    void getBookmarks(Completion completion) override {
        ADD_FAILURE() << "asked for Marks";
        completion(std::nullopt);
    }
    bool givesPlainMarks() const override { return true; }
    void getPlainBookmarks(PlainCompletion completion) override {
        Dispatch::global([text = std::move(fields), completion] {
            PlainMarks plain;
            plain.source = Source::Custom;
            for (const auto& [title, url] : *text)
                plain.items.push_back({title, url});
            plain.text = text;
            completion(std::move(plain));
        });
    }
    std::shared_ptr<std::vector<std::pair<std::string, std::string>>> fields;
};

// Holds its completion until the test lets it deliver.
class HeldImporter : public BookmarksImporter {
public:
    void getBookmarks(Completion completion) override { held = std::move(completion); }
    Completion held;
};

using Maker = std::function<std::shared_ptr<BookmarksImporter>(const std::string&)>;

// The index with importers of the test's choosing in every start step: a
// source without a maker starts nothing (the custom file its own importer).
class TestIndex : public Bookmarks {
public:
    TestIndex() : Bookmarks(table(this)) {}
    Maker custom, safari, chrome, brave, edge, firefox, hook, cloudTabs;
    std::vector<std::string> started; // "source:argument", in start order

private:
    static SourceTable table(TestIndex* self) {
        const SourceTable& standard = SourceTable::standard();
        auto customMaker = standard.find(Source::Custom)->makeImporter;
        SourceTable changed =
            standard.withImporter(Source::Custom, [self, customMaker](const std::string& argument) {
                return self->custom ? self->use(self->custom, "custom", argument)
                                    : customMaker(argument);
            });
        const struct {
            Source source;
            Maker TestIndex::*maker;
            const char* name;
        } rows[] = {{Source::Safari, &TestIndex::safari, "safari"},
                    {Source::Chrome, &TestIndex::chrome, "chrome"},
                    {Source::Brave, &TestIndex::brave, "brave"},
                    {Source::Edge, &TestIndex::edge, "edge"},
                    {Source::Firefox, &TestIndex::firefox, "firefox"},
                    {Source::Hook, &TestIndex::hook, "hook"},
                    {Source::CloudTabs, &TestIndex::cloudTabs, "cloudTabs"}};
        for (const auto& row : rows)
            changed = changed.withImporter(row.source, [self, maker = row.maker, name = row.name](
                                                           const std::string& argument) {
                return self->use(self->*maker, name, argument);
            });
        return changed;
    }
    std::shared_ptr<BookmarksImporter> use(const Maker& maker, const char* name,
                                           const std::string& argument) {
        if (!maker)
            return nullptr;
        started.push_back(std::string(name) + ":" + argument);
        return maker(argument);
    }
};

Maker inlineMaker(Marks marks) {
    return [marks](const std::string&) { return std::make_shared<InlineImporter>(marks); };
}

Maker absentMaker() {
    return [](const std::string&) { return std::make_shared<InlineImporter>(std::nullopt); };
}

Maker poolMaker(Marks marks) {
    return [marks](const std::string&) { return std::make_shared<PoolImporter>(marks); };
}

// What the refresh's completion saw when it ran.
struct Ending {
    int calls = 0;
    bool result = false;
    bool refreshing = true;
    std::size_t importers = 0;
    std::size_t marks = 0;
};

std::vector<std::string> sortedTitles(const Marks& marks) {
    std::vector<std::string> titles;
    for (const auto& m : marks)
        titles.push_back(m.title);
    std::sort(titles.begin(), titles.end());
    return titles;
}

std::function<void(bool)> recordInto(Ending& ending, const Bookmarks& index) {
    return [&ending, &index](bool ok) {
        ++ending.calls;
        ending.result = ok;
        ending.refreshing = index.isRefreshing();
        ending.importers = index.importers().size();
        ending.marks = index.markCount();
    };
}

} // namespace

class BookmarksRefreshTest : public SandboxTest {
protected:
    void makeProfile(const std::string& relative) {
        TestSupport::writeFile(configHome + "/" + relative, "{}");
    }
    void enable(std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            UserDefaults::standard().setBool(key, true);
    }
    // One Chrome profile, whose importer delivers only when the test says.
    std::shared_ptr<HeldImporter> holdChrome(TestIndex& index) {
        makeProfile("google-chrome/Default/Bookmarks");
        enable({"showChrome"});
        index.findBrowserProfiles();
        auto held = std::make_shared<HeldImporter>();
        index.chrome = [held](const std::string&) { return held; };
        return held;
    }
};

TEST_F(BookmarksRefreshTest, NothingArrivesBeforeRefreshReturnsAndAllHasArrivedAtTheEnd) {
    makeProfile("google-chrome/Default/Bookmarks");
    makeProfile("google-chrome/Profile 1/Bookmarks");
    enable({"showChrome", "showHook"});
    TestSupport::writeFile(Constants::customBookmarksFileURL(), "Own,https://own/\n");

    TestIndex index;
    index.findBrowserProfiles();
    index.chrome = [](const std::string& path) {
        return std::make_shared<PoolImporter>(
            Marks{mark("Chrome " + path, "https://c/", Source::Chrome)});
    };
    index.hook = inlineMaker({mark("Hooked", "https://h/", Source::Hook)});

    Ending ending;
    index.refresh(recordInto(ending, index));
    // The custom and Hook imports ran inside the call, yet nothing is in.
    EXPECT_TRUE(index.isRefreshing());
    EXPECT_EQ(index.markCount(), 0u);
    EXPECT_EQ(ending.calls, 0);
    ASSERT_EQ(index.importers().size(), 4u);
    std::set<std::string> uuids;
    for (const auto& importer : index.importers()) {
        EXPECT_EQ(importer->uuid.size(), 36u);
        uuids.insert(importer->uuid);
    }
    EXPECT_EQ(uuids.size(), 4u) << "each importer has a fresh uuid";

    ASSERT_TRUE(TestSupport::runUntil([&] { return ending.calls > 0; }));
    EXPECT_TRUE(ending.result);
    EXPECT_FALSE(ending.refreshing);
    EXPECT_EQ(ending.importers, 0u);
    EXPECT_EQ(ending.marks, 4u);
    EXPECT_TRUE(index.containsMark(mark("Own", "https://own/", Source::Custom)));
    EXPECT_TRUE(index.containsMark(mark("Hooked", "https://h/", Source::Hook)));
    EXPECT_EQ(ending.calls, 1);
}

TEST_F(BookmarksRefreshTest, RefreshDuringRefreshAnswersFalseAndDisturbsNothing) {
    TestIndex index;
    auto held = holdChrome(index);
    index.custom = inlineMaker(Marks{mark("Own", "o", Source::Custom)});

    Ending first, second;
    index.refresh(recordInto(first, index));
    index.refresh(recordInto(second, index));
    EXPECT_EQ(second.calls, 1) << "answered at once";
    EXPECT_FALSE(second.result);
    EXPECT_EQ(index.importers().size(), 2u);

    // The custom delivery arrives; the held importer keeps the refresh open.
    ASSERT_TRUE(TestSupport::runUntil([&] { return index.markCount() == 1; }));
    EXPECT_EQ(index.importers().size(), 1u);
    EXPECT_EQ(index.importers()[0], held);
    index.refresh(recordInto(second, index));
    EXPECT_EQ(second.calls, 2);
    EXPECT_FALSE(second.result);
    EXPECT_EQ(index.markCount(), 1u) << "a refused refresh does not empty the marks";

    // Delivered from another thread, with an absent list.
    std::thread([held] { held->held(std::nullopt); }).join();
    ASSERT_TRUE(TestSupport::runUntil([&] { return first.calls > 0; }));
    EXPECT_TRUE(first.result);
    EXPECT_EQ(first.importers, 0u);
    EXPECT_EQ(first.marks, 1u);
    EXPECT_EQ(second.calls, 2) << "a refused request is not remembered";

    // Idle again: the next refresh runs, reading every mark again into an
    // index of its own.
    Ending third;
    index.refresh(recordInto(third, index));
    EXPECT_TRUE(index.isRefreshing());
    held->held(Marks{});
    ASSERT_TRUE(TestSupport::runUntil([&] { return third.calls > 0; }));
    EXPECT_TRUE(third.result);
    EXPECT_EQ(third.marks, 1u);
}

// Searches never meet a half-read list: after the first refresh, the marks
// of the last complete one are seen until the next one is complete, and then
// exactly its marks (a mark gone from every source is gone).
TEST_F(BookmarksRefreshTest, ALaterRefreshIsSeenWhenItIsComplete) {
    TestIndex index;
    auto held = holdChrome(index);
    index.custom = inlineMaker(Marks{mark("Old", "https://old/", Source::Custom)});

    Ending first;
    index.refresh(recordInto(first, index));
    ASSERT_TRUE(TestSupport::runUntil([&] { return index.markCount() == 1; }))
        << "the first refresh shows its marks as they arrive";
    EXPECT_TRUE(index.isRefreshing());
    held->held(Marks{mark("Kept", "https://kept/", Source::Chrome)});
    ASSERT_TRUE(TestSupport::runUntil([&] { return first.calls > 0; }));
    const std::uint64_t generation = index.generation();

    index.custom = inlineMaker(Marks{mark("New", "https://new/", Source::Custom)});
    Ending second;
    index.refresh(recordInto(second, index));
    ASSERT_TRUE(TestSupport::settle()); // the custom marks are read
    EXPECT_TRUE(index.isRefreshing());
    EXPECT_EQ(index.importers().size(), 1u);
    EXPECT_EQ(sortedTitles(index.enabledMarks()), (std::vector<std::string>{"Kept", "Old"}));
    EXPECT_EQ(index.filterMarks("new").size(), 0u);
    EXPECT_EQ(index.generation(), generation) << "nothing seen has changed";

    held->held(Marks{mark("Kept", "https://kept/", Source::Chrome)});
    ASSERT_TRUE(TestSupport::runUntil([&] { return second.calls > 0; }));
    EXPECT_EQ(second.marks, 2u) << "complete before its completion runs";
    EXPECT_EQ(sortedTitles(index.enabledMarks()), (std::vector<std::string>{"Kept", "New"}));
    EXPECT_GT(index.generation(), generation);
}

TEST_F(BookmarksRefreshTest, StepsRunInOrderForEnabledSourcesAndTheFirstEqualMarkStays) {
    for (const char* profile :
         {"google-chrome/A/Bookmarks", "BraveSoftware/Brave-Browser/B/Bookmarks",
          "microsoft-edge/E/Bookmarks"})
        makeProfile(profile);
    TestSupport::writeFile(home + "/.mozilla/firefox/p.default/weave/bookmarks.sqlite", "");
    std::string safariFile = root + "/Bookmarks.plist";
    TestSupport::writeFile(safariFile, "");
    Constants::setSafariBookmarkData(SecurityScopedBookmark::create(safariFile));

    TestIndex index;
    index.findBrowserProfiles();
    // The same tab from the three importers that work inside the call: the
    // custom step runs first, so its device stays.
    auto tab = [](const char* device) {
        return mark("Tab", "https://t/", Source::CloudTabs, device);
    };
    index.custom = inlineMaker({tab("first"), mark("Own", "o", Source::Custom)});
    index.firefox = inlineMaker({tab("second"), mark("Fox", "f", Source::Firefox)});
    index.hook = inlineMaker({tab("third")});
    index.cloudTabs = absentMaker();
    index.safari = poolMaker({mark("Saf", "s", Source::Safari)});
    index.chrome = poolMaker({mark("Same", "https://same/", Source::Chrome)});
    index.brave = poolMaker({mark("Same", "https://same/", Source::Brave)});
    index.edge = poolMaker({mark("Same", "https://same/", Source::Edge)});

    // With every switch off only the custom importer runs.
    Ending ending;
    index.refresh(recordInto(ending, index));
    ASSERT_TRUE(TestSupport::runUntil([&] { return ending.calls > 0; }));
    EXPECT_EQ(index.started, std::vector<std::string>{"custom:"});
    EXPECT_EQ(ending.marks, 2u);

    enable({"showSafari", "showChrome", "showBrave", "showEdge", "showFirefox", "showHook",
            "showSafariCloudTabs"});
    index.started.clear();
    ending = {};
    index.refresh(recordInto(ending, index));
    ASSERT_TRUE(TestSupport::runUntil([&] { return ending.calls > 0; }));
    std::vector<std::string> expected = {
        "custom:",
        "safari:" + safariFile,
        "chrome:" + configHome + "/google-chrome/A/Bookmarks",
        "brave:" + configHome + "/BraveSoftware/Brave-Browser/B/Bookmarks",
        "edge:" + configHome + "/microsoft-edge/E/Bookmarks",
        "firefox:" + home + "/.mozilla/firefox/p.default/weave/bookmarks.sqlite",
        "hook:",
        "cloudTabs:",
    };
    EXPECT_EQ(index.started, expected);
    EXPECT_EQ(ending.importers, 0u);
    // tab, Own, Fox, Saf, and Same from three sources.
    EXPECT_EQ(ending.marks, 7u);
    auto marks = index.marks();
    auto kept = std::find(marks.begin(), marks.end(), tab("any"));
    ASSERT_NE(kept, marks.end());
    EXPECT_EQ(kept->deviceUUID, "first");

    // Safari on without a usable grant: no Safari import of a file is made
    // (its importer, made without one, is never started), a normal end.
    Constants::setSafariBookmarkData(std::nullopt);
    index.started.clear();
    ending = {};
    index.refresh(recordInto(ending, index));
    ASSERT_TRUE(TestSupport::runUntil([&] { return ending.calls > 0; }));
    EXPECT_EQ(std::count_if(index.started.begin(), index.started.end(),
                            [](const std::string& s) { return s.rfind("safari:/", 0) == 0; }),
              0);
    EXPECT_TRUE(ending.result);
    EXPECT_EQ(ending.importers, 0u);
    EXPECT_FALSE(index.containsMark(mark("Saf", "s", Source::Safari)));
}

TEST_F(BookmarksRefreshTest, ChromeSwitchedOnWithoutProfilesStartsNoChromeImporter) {
    enable({"showChrome", "showBrave", "showEdge", "showFirefox"});
    TestIndex index;
    index.chrome = index.brave = index.edge = index.firefox = inlineMaker({});
    Ending ending;
    index.refresh(recordInto(ending, index));
    ASSERT_TRUE(TestSupport::runUntil([&] { return ending.calls > 0; }));
    EXPECT_EQ(index.started, std::vector<std::string>{});
    EXPECT_TRUE(ending.result);
}

TEST_F(BookmarksRefreshTest, ProfileDiscoveryTakesEveryEntryHoldingTheCandidate) {
    for (const char* profile :
         {"google-chrome/Default/Bookmarks", "google-chrome/System Profile/Bookmarks",
          "google-chrome/Guest Profile/Bookmarks", "google-chrome/.hidden/Bookmarks",
          "microsoft-edge/Default/Bookmarks", "BraveSoftware/Brave-Browser/Profile 3/Bookmarks"})
        makeProfile(profile);
    std::filesystem::create_directories(configHome + "/google-chrome/Crashpad");
    TestSupport::writeFile(configHome + "/google-chrome/Local State", "{}");
    std::filesystem::create_directories(configHome + "/google-chrome/Folder/Bookmarks"); // an item
    std::string firefox = home + "/.mozilla/firefox/";
    TestSupport::writeFile(firefox + "abc.default-release/weave/bookmarks.sqlite", "");
    TestSupport::writeFile(firefox + "def.other/places.sqlite", "");
    TestSupport::writeFile(firefox + "profiles.ini", "");

    TestIndex index;
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    std::string chrome = configHome + "/google-chrome/";
    EXPECT_EQ(
        sorted(index.profilePaths(Source::Chrome)),
        (std::vector<std::string>{chrome + ".hidden/Bookmarks", chrome + "Default/Bookmarks",
                                  chrome + "Folder/Bookmarks", chrome + "Guest Profile/Bookmarks",
                                  chrome + "System Profile/Bookmarks"}));
    EXPECT_EQ(index.profilePaths(Source::Edge),
              std::vector<std::string>{configHome + "/microsoft-edge/Default/Bookmarks"});
    EXPECT_EQ(
        index.profilePaths(Source::Brave),
        std::vector<std::string>{configHome + "/BraveSoftware/Brave-Browser/Profile 3/Bookmarks"});
    EXPECT_EQ(index.profilePaths(Source::Firefox),
              std::vector<std::string>{firefox + "abc.default-release/weave/bookmarks.sqlite"});

    // A profile made later counts only after the next scan.
    makeProfile("microsoft-edge/Profile 9/Bookmarks");
    EXPECT_EQ(index.profilePaths(Source::Edge).size(), 1u);
    index.findBrowserProfiles();
    EXPECT_EQ(index.profilePaths(Source::Edge).size(), 2u);

    // A browser folder that is gone leaves its list empty.
    std::filesystem::remove_all(configHome + "/google-chrome");
    index.findBrowserProfiles();
    EXPECT_TRUE(index.profilePaths(Source::Chrome).empty());
    EXPECT_EQ(index.profilePaths(Source::Edge).size(), 2u);
}

// Browsers where Linux installs them: Flatpaks of the Chromium family and
// of Firefox, the Snap of Firefox, and Firefox profiles that "profiles.ini"
// lists elsewhere, by a relative or an absolute path.
TEST_F(BookmarksRefreshTest, ProfileDiscoveryFindsSnapFlatpakAndListedProfiles) {
    const std::string app = home + "/.var/app/";
    for (const std::string& file :
         {app + "com.google.Chrome/config/google-chrome/Default/Bookmarks",
          app + "com.microsoft.Edge/config/microsoft-edge/Default/Bookmarks",
          app + "com.brave.Browser/config/BraveSoftware/Brave-Browser/Default/Bookmarks"})
        TestSupport::writeFile(file, "{}");
    const std::string weave = "/weave/bookmarks.sqlite";
    const std::string native = home + "/.mozilla/firefox/";
    const std::string snap = home + "/snap/firefox/common/.mozilla/firefox/";
    const std::string flatpak = app + "org.mozilla.firefox/.mozilla/firefox/";
    const std::string elsewhere = root + "/disk/Firefox Profile";
    for (const std::string& profile :
         {native + "a.default", native + "Profiles/nested", snap + "s.default",
          flatpak + "f.default", elsewhere, root + "/not listed"})
        TestSupport::writeFile(profile + weave, "");
    TestSupport::writeFile(native + "profiles.ini",
                           "[Install4F96D1932A9F858E]\nDefault=" + root +
                               "/not listed\n\n"
                               "[Profile1]\r\nName=moved\r\nIsRelative=0\r\nPath=" +
                               elsewhere +
                               "\r\n\n[Profile0]\nName=default\nIsRelative=1\nPath=a.default\n"
                               "[Profile2]\nPath=Profiles/nested\n[Profile3]\nPath=gone\n"
                               "[General]\nPath=" +
                               root + "/not listed\n");

    TestIndex index;
    EXPECT_EQ(
        index.profilePaths(Source::Chrome),
        std::vector<std::string>{app + "com.google.Chrome/config/google-chrome/Default/Bookmarks"});
    EXPECT_EQ(index.profilePaths(Source::Edge),
              std::vector<std::string>{
                  app + "com.microsoft.Edge/config/microsoft-edge/Default/Bookmarks"});
    EXPECT_EQ(index.profilePaths(Source::Brave),
              std::vector<std::string>{
                  app + "com.brave.Browser/config/BraveSoftware/Brave-Browser/Default/Bookmarks"});
    // Each profile once: the listing first, then what the list adds, then
    // the Snap and the Flatpak.
    EXPECT_EQ(
        index.profilePaths(Source::Firefox),
        (std::vector<std::string>{native + "a.default" + weave, elsewhere + weave,
                                  native + "Profiles/nested" + weave, snap + "s.default" + weave,
                                  flatpak + "f.default" + weave}));
}

TEST_F(BookmarksRefreshTest, NewCloudTextRefreshesAndTheTimerTicksEveryMinute) {
    TestIndex index;
    ASSERT_TRUE(index.refreshTimer());
    EXPECT_TRUE(index.refreshTimer()->isValid());
    EXPECT_EQ(index.refreshTimer()->interval(), std::chrono::seconds(60));

    TestSupport::writeFile(Constants::customBookmarksFileURL(), "New,https://new/\n");
    NotificationCenter::defaultCenter().post(Constants::cloudKitGotNewDataNotification);
    EXPECT_TRUE(index.isRefreshing());
    ASSERT_TRUE(TestSupport::runUntil([&] { return !index.isRefreshing(); }));
    EXPECT_TRUE(index.containsMark(mark("New", "https://new/", Source::Custom)));

    // A tick of the timer refreshes, and the timer keeps going.
    TestSupport::writeFile(Constants::customBookmarksFileURL(), "Ticked,https://tick/\n");
    index.refreshTimer()->fire();
    EXPECT_TRUE(index.isRefreshing());
    ASSERT_TRUE(TestSupport::runUntil([&] { return !index.isRefreshing(); }));
    EXPECT_TRUE(index.containsMark(mark("Ticked", "https://tick/", Source::Custom)));
    EXPECT_FALSE(index.containsMark(mark("New", "https://new/", Source::Custom)));
    EXPECT_TRUE(index.refreshTimer()->isValid());
}

// A large delivery from the pool takes a while to prepare; a small one
// delivered after it on the main thread is ready first, and still goes in
// second.
TEST_F(BookmarksRefreshTest, MarksGoInInDeliveryOrderHoweverLongTheirPreparationTakes) {
    makeProfile("google-chrome/Default/Bookmarks");
    enable({"showChrome", "showHook"});
    auto tab = [](const char* device) {
        return mark("Tab", "https://t/", Source::CloudTabs, device);
    };
    Marks large{tab("chrome")};
    for (int i = 0; i < 30000; ++i)
        large.push_back(mark("Caf\xC3\xA9 " + std::to_string(i), "https://c/" + std::to_string(i),
                             Source::Chrome));

    TestIndex index;
    index.findBrowserProfiles();
    index.custom = inlineMaker({});
    index.chrome = poolMaker(large);
    auto held = std::make_shared<HeldImporter>();
    index.hook = [held](const std::string&) { return held; };
    Ending ending;
    index.refresh(recordInto(ending, index));

    // Once the Chrome importer has left importers(), its delivery has begun.
    ASSERT_TRUE(TestSupport::runUntil([&] { return index.importers().size() == 1; }));
    ASSERT_EQ(index.importers()[0], held);
    held->held(Marks{tab("hook"), mark("Last", "https://l/", Source::Hook)});
    ASSERT_TRUE(TestSupport::runUntil([&] { return ending.calls > 0; }));

    auto marks = index.marks();
    ASSERT_EQ(marks.size(), large.size() + 1);
    for (std::size_t i = 0; i < large.size(); ++i)
        ASSERT_EQ(marks[i], large[i]) << i;
    EXPECT_EQ(marks.front().deviceUUID, "chrome") << "the first equal mark stays";
    EXPECT_EQ(marks.back().title, "Last");
}

// The custom, Firefox, Hook and iCloud Tabs importers read on the pool, each
// as long as it takes; their marks still go in in the order of their starts,
// so of equal marks the custom one stays. A Chromium delivery in between
// does not wait for the ones started after it.
TEST_F(BookmarksRefreshTest, ImportersThatReadAsLongAsTheyLikeHandOverInStartOrder) {
    makeProfile("google-chrome/Default/Bookmarks");
    TestSupport::writeFile(home + "/.mozilla/firefox/p.default/weave/bookmarks.sqlite", "");
    enable({"showChrome", "showFirefox", "showHook", "showSafariCloudTabs"});
    TestIndex index;
    index.findBrowserProfiles();
    std::vector<std::shared_ptr<HeldImporter>> held;
    auto heldMaker = [&held](const std::string&) {
        held.push_back(std::make_shared<HeldImporter>());
        return held.back();
    };
    index.custom = index.firefox = index.hook = index.cloudTabs = heldMaker;
    index.chrome = poolMaker({mark("Chrome", "c", Source::Chrome)});
    Ending ending;
    index.refresh(recordInto(ending, index));
    ASSERT_EQ(held.size(), 4u);
    ASSERT_TRUE(TestSupport::runUntil(
        [&] { return index.importers().size() == 4 && index.markCount() == 1; }));
    const char* names[] = {"custom", "firefox", "hook", "cloudTabs"};
    auto tab = [](const char* device) {
        return mark("Tab", "https://t/", Source::CloudTabs, device);
    };
    // Last started, first done.
    for (int i = 3; i >= 0; --i) {
        held[static_cast<std::size_t>(i)]->held(Marks{tab(names[i]), mark(names[i], "u")});
        if (i == 0)
            break;
        ASSERT_TRUE(TestSupport::settle());
        EXPECT_EQ(index.markCount(), 1u) << "nothing goes in before the custom marks";
    }
    ASSERT_TRUE(TestSupport::runUntil([&] { return ending.calls > 0; }));
    std::vector<std::string> titles;
    for (const auto& m : index.marks())
        titles.push_back(m.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Chrome", "Tab", "custom", "firefox", "hook",
                                                "cloudTabs"}));
    EXPECT_EQ(index.marks()[1].deviceUUID, "custom");
}

// An importer without files that gives plain marks hands them over as such,
// in its place in the start order, and their text goes once the index has
// its own copy.
TEST_F(BookmarksRefreshTest, PlainMarksOfAnImporterWithoutFilesGoInInTheirPlace) {
    makeProfile("google-chrome/Default/Bookmarks");
    enable({"showChrome"});
    TestIndex index;
    index.findBrowserProfiles();
    std::weak_ptr<const void> textAlive;
    index.custom = [&textAlive](const std::string&) {
        return std::make_shared<PlainImporter>(
            std::vector<std::pair<std::string, std::string>>{{"Plain one", "https://one/"},
                                                             {"Plain two", "https://two/"}},
            textAlive);
    };
    index.chrome = poolMaker({mark("Chrome", "c", Source::Chrome)});
    Ending ending;
    index.refresh(recordInto(ending, index));
    ASSERT_TRUE(TestSupport::runUntil([&] { return ending.calls > 0; }));
    // Chrome's marks come before or after them, as their readings end.
    std::vector<std::pair<std::string, Source>> plain;
    for (const auto& m : index.marks())
        if (m.source == Source::Custom)
            plain.emplace_back(m.title + " " + m.url, m.source);
    EXPECT_EQ(plain, (std::vector<std::pair<std::string, Source>>{
                         {"Plain one https://one/", Source::Custom},
                         {"Plain two https://two/", Source::Custom}}));
    EXPECT_EQ(index.markCount(), 3u);
    EXPECT_TRUE(TestSupport::runUntil([&] { return textAlive.expired(); }));
}

TEST_F(BookmarksRefreshTest, DeliveriesAfterTheIndexIsGoneAreDropped) {
    makeProfile("google-chrome/Default/Bookmarks");
    enable({"showChrome"});
    auto held = std::make_shared<HeldImporter>();
    Ending ending;
    {
        TestIndex index;
        index.findBrowserProfiles();
        index.chrome = [held](const std::string&) { return held; };
        index.refresh([&](bool ok) {
            ++ending.calls;
            ending.result = ok;
        });
    }
    held->held(Marks{mark("Late", "l", Source::Chrome)});
    ASSERT_TRUE(TestSupport::runUntil([&] { return ending.calls > 0; }));
    EXPECT_TRUE(ending.result);
}

// Other threads (the start page server's) read the generation while the main
// queue publishes new indexes: what they read is published atomically (under
// ThreadSanitizer, scripts/tsan.sh, a plain read of the index is a race), and
// it only grows.
TEST_F(BookmarksRefreshTest, TheGenerationIsReadFromOtherThreadsWhileRefreshesPublish) {
    TestIndex index;
    int round = 0;
    index.custom = [&round](const std::string&) {
        Marks marks;
        for (int i = 0; i < 200; ++i)
            marks.push_back(mark("T" + std::to_string(round) + "-" + std::to_string(i),
                                 "https://u/" + std::to_string(i), Source::Custom));
        return std::make_shared<PoolImporter>(marks);
    };
    std::atomic<bool> stop{false};
    std::atomic<bool> wentBack{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            std::uint64_t last = 0;
            while (!stop) {
                const std::uint64_t now = index.generation();
                if (now < last)
                    wentBack = true;
                last = now;
            }
        });
    for (round = 0; round < 20; ++round) {
        Ending ending;
        index.refresh(recordInto(ending, index));
        ASSERT_TRUE(TestSupport::runUntil([&] { return ending.calls > 0; }));
        EXPECT_EQ(ending.marks, 200u);
    }
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_FALSE(wentBack);
}

// Whatever the deliveries of a refresh (some as before, some changed, some
// gone, the first one or a later one changed), the index it publishes holds
// exactly what one index filled with them in delivery order holds: the same
// marks, in the same order, with the same title ranks.
TEST_F(BookmarksRefreshTest, EveryRefreshGivesWhatOneInsertOfItsDeliveriesGives) {
    makeProfile("google-chrome/A/Bookmarks");
    makeProfile("google-chrome/B/Bookmarks");
    enable({"showChrome", "showHook"});
    std::mt19937 rng(7);
    auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
    const std::vector<std::string> titles = {"Alpha", "alpha", "caf\xC3\xA9", "cafe\xCC\x81",
                                             "\xD7\xA2\xD7\x99\xD7\xAA"};
    auto someMarks = [&](Source source) {
        Marks marks;
        const std::size_t n = pick(300);
        for (std::size_t i = 0; i < n; ++i) {
            Mark m = mark(titles[pick(titles.size())] + " " + std::to_string(pick(60)),
                          "https://x.example/" + std::to_string(pick(80)),
                          pick(3) == 0 ? Source::Custom : source);
            if (pick(5) == 0)
                m.deviceUUID = "device-" + std::to_string(pick(2));
            if (pick(6) == 0)
                m.date = std::chrono::system_clock::time_point{} + std::chrono::seconds(pick(99));
            marks.push_back(m);
        }
        return marks;
    };
    // Custom, the two Chrome profiles and Hook.
    std::vector<Marks> delivered = {someMarks(Source::Custom), someMarks(Source::Chrome),
                                    someMarks(Source::Chrome), someMarks(Source::Hook)};
    TestIndex index;
    index.findBrowserProfiles();
    index.custom = [&](const std::string&) {
        return std::make_shared<InlineImporter>(delivered[0]);
    };
    int chromeStarts = 0;
    index.chrome = [&](const std::string&) {
        return std::make_shared<InlineImporter>(delivered[1 + chromeStarts++ % 2]);
    };
    index.hook = [&](const std::string&) { return std::make_shared<InlineImporter>(delivered[3]); };
    for (int round = 0; round < 12; ++round) {
        // Every fourth refresh gets exactly the deliveries of the last one.
        if (round % 4 != 1)
            for (Marks& marks : delivered)
                if (pick(3) == 0)
                    marks = pick(4) == 0
                                ? Marks{}
                                : someMarks(marks.empty() ? Source::Custom : marks[0].source);
        Ending ending;
        index.refresh(recordInto(ending, index));
        ASSERT_TRUE(TestSupport::runUntil([&] { return ending.calls > 0; }));

        // The Chrome importers draw their places as they deliver, inside the
        // refresh call; those in start order draw theirs on the main queue.
        MarkIndex whole;
        for (std::size_t k : {1, 2, 0, 3})
            whole.insert(delivered[k]);
        const Marks got = index.marks();
        ASSERT_EQ(got.size(), whole.size()) << round;
        for (std::uint32_t i = 0; i < whole.size(); ++i) {
            const Mark expected = whole.mark(i);
            ASSERT_EQ(got[i], expected) << round << " " << i;
            ASSERT_EQ(got[i].title, expected.title) << round << " " << i;
            ASSERT_EQ(got[i].url, expected.url) << round << " " << i;
            ASSERT_EQ(got[i].deviceUUID, expected.deviceUUID) << round << " " << i;
            ASSERT_EQ(got[i].date, expected.date) << round << " " << i;
        }
        // The rows of a search follow title order, ties by index order.
        std::vector<std::string> rowTitles, wholeTitles;
        for (const Mark& row : index.search(std::nullopt))
            rowTitles.push_back(row.title);
        std::vector<char> seen(whole.groupCount(), 0);
        for (std::uint32_t i : whole.byTitle())
            if (!std::exchange(seen[whole.group(i)], 1))
                wholeTitles.push_back(std::string(whole.title(i)));
        ASSERT_EQ(rowTitles, wholeTitles) << round;
    }
}
