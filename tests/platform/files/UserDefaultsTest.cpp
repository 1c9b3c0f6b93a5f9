/*
 * Exercises UserDefaults inside the SandboxTest fixture, whose `root` and `configHome` folders
 * hold the files. It covers the registration domain, typed readers with their conversions, and
 * persistence as an XML property list that reads back in a fresh instance. It also covers recovery
 * from damaged files, concurrent writers in two processes and in four threads, and writes through
 * symlinks, FIFOs and missing folders. The remaining tests cover observers, surviving SIGKILL, and
 * how control characters and bytes that are not UTF-8 are kept or refused.
 */
#include "platform/files/UserDefaults.h"
#include "platform/files/FileManager.h"
#include "platform/files/PropertyList.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Defaults = SandboxTest;

TEST_F(Defaults, RegisteredValuesAnswerForAbsentKeys) {
    auto& d = UserDefaults::standard();
    // Before anything is registered, an absent key has no value and reads as false.
    EXPECT_FALSE(d.valueForKey("showChrome"));
    EXPECT_FALSE(d.boolForKey("showChrome"));
    d.registerDefaults({{"showChrome", Value(true)}, {"webServerPortNumber", Value(6210)}});
    EXPECT_TRUE(d.boolForKey("showChrome"));
    EXPECT_EQ(d.integerForKey("webServerPortNumber"), 6210);
    d.setBool("showChrome", false);
    EXPECT_FALSE(d.boolForKey("showChrome"));
    d.removeObject("showChrome");
    // Removing the set value uncovers the registered default again.
    EXPECT_TRUE(d.boolForKey("showChrome"));
    // The registration domain is never written to the file.
    EXPECT_FALSE(UserDefaults(d.path()).valueForKey("webServerPortNumber"));
}

TEST_F(Defaults, TypedReadersAndTheirFallbacks) {
    auto& d = UserDefaults::standard();
    d.setValues({{"n", Value(7)},
                 {"r", Value(3.9)},
                 {"t", Value("12")},
                 {"word", Value("hello")},
                 {"b", Value(true)},
                 {"data", Value(Value::Data{1, 2})},
                 {"list", Value(Value::Array{Value("a")})}});
    EXPECT_EQ(d.integerForKey("n"), 7);
    // The integer reader converts: 3.9 truncates to 3, "12" parses to 12, "hello" gives 0, true
    // gives 1, and a missing key gives 0.
    EXPECT_EQ(d.integerForKey("r"), 3);
    EXPECT_EQ(d.integerForKey("t"), 12);
    EXPECT_EQ(d.integerForKey("word"), 0);
    EXPECT_EQ(d.integerForKey("b"), 1);
    EXPECT_EQ(d.integerForKey("missing"), 0);
    EXPECT_TRUE(d.boolForKey("n"));
    EXPECT_EQ(d.stringForKey("word"), "hello");
    // Integers format as text, but an array has no string form.
    EXPECT_EQ(d.stringForKey("n"), "7");
    EXPECT_FALSE(d.stringForKey("list"));
    EXPECT_EQ(d.dataForKey("data"), (Value::Data{1, 2}));
    EXPECT_FALSE(d.dataForKey("word"));
    EXPECT_EQ(d.arrayForKey("list")->size(), 1u);
    EXPECT_FALSE(d.arrayForKey("word"));
    EXPECT_FALSE(d.dictionaryForKey("list"));
}

TEST_F(Defaults, PersistsEveryTypeAsAnXmlPropertyList) {
    using namespace std::chrono;
    Value::Date when{duration_cast<system_clock::duration>(microseconds(1765900000654321LL))};
    {
        // No explicit save is called; the file read below shows each set is already written.
        auto& d = UserDefaults::standard();
        d.setValues({{"useCount-https://a.example/", Value(std::int64_t{5})},
                     {"recentOpens",
                      Value(Value::Array{Value(Value::Dictionary{
                          {"date", Value(when)}, {"url", Value("u")}, {"title", Value("t")}})})},
                     {"customFilePath", Value("/tmp/x y.txt")}});
        d.setValue("lastKnownTextRecordDate", Value(when));
    }
    // The standard store lives under configHome, in a file named from the application's
    // identifier.
    EXPECT_EQ(UserDefaults::standardPath(), configHome + "/com.pebblewright.Quillmote.plist");
    std::string file = TestSupport::readFile(UserDefaults::standardPath());
    EXPECT_EQ(file.rfind("<?xml", 0), 0u);

    UserDefaults reread(UserDefaults::standardPath());
    EXPECT_EQ(reread.integerForKey("useCount-https://a.example/"), 5);
    EXPECT_EQ(reread.stringForKey("customFilePath"), "/tmp/x y.txt");
    EXPECT_EQ(reread.dateForKey("lastKnownTextRecordDate"), when);
    auto recent = reread.arrayForKey("recentOpens");
    ASSERT_TRUE(recent);
    // An entry without a date falls back to a default Date, which fails the comparison.
    EXPECT_EQ(recent->at(0).find("date")->asDate() ? *recent->at(0).find("date")->asDate()
                                                   : Value::Date{},
              when);
}

TEST_F(Defaults, AnUnreadableFileKeepsWhatReadsAndIsKeptAsideBeforeItIsReplaced) {
    auto plist = [](const std::string& entries) {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>" +
               entries + "</dict></plist>\n";
    };
    const std::string good = "<key>a</key><integer>1</integer><key>b</key><string>x</string>";
    // Each case names the bytes placed in the file and the keys expected to survive loading. The
    // cut-off case drops 12 of the trailing 16 characters, leaving every entry whole but the dict
    // unclosed.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> survivors;
    } cases[] = {
        {"not a property list", "garbage", {}},
        {"one unreadable date",
         plist("<key>a</key><integer>1</integer><key>bad</key><date>soon</date>"
               "<key>b</key><string>x</string>"),
         {"a", "b"}},
        {"one unknown element",
         plist("<key>a</key><integer>1</integer><key>bad</key><nope/>"
               "<key>b</key><string>x</string>"),
         {"a", "b"}},
        {"cut off part way", plist(good).substr(0, plist(good).size() - 12), {"a", "b"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case's index in the array gives each case its own folder.
        std::string folder = root + "/" + std::to_string(&c - cases);
        std::filesystem::create_directories(folder);
        std::string path = folder + "/settings.plist";
        TestSupport::writeFile(path, c.bytes);
        UserDefaults d(path);
        std::vector<std::string> keys;
        for (const auto& [key, value] : d.persistentDomain())
            keys.push_back(key);
        EXPECT_EQ(keys, c.survivors);

        // The first write after loading a damaged file moves that file aside, then writes the
        // survivors together with k.
        d.setInteger("k", 2);
        UserDefaults reread(path);
        EXPECT_EQ(reread.integerForKey("k"), 2);
        for (const auto& key : c.survivors)
            EXPECT_TRUE(reread.valueForKey(key)) << key;
        // The damaged file is kept, once, under a dated name.
        std::vector<std::string> aside;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().rfind("settings.plist.unreadable-", 0) == 0)
                aside.push_back(entry.path());
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(TestSupport::readFile(aside[0]), c.bytes);
        // A second write must not set aside another copy.
        d.setInteger("k", 3);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator()),
                  3); // the file, its lock file and the one kept aside
    }
}

TEST_F(Defaults, TwoProcessesWritingAtOnceKeepEachOthersKeys) {
    std::string path = root + "/shared.plist";
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // After the fork, the child waits on the pipe for one byte, so both processes start writing at
    // about the same time.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    auto writeKeys = [&path](const std::string& prefix) {
        UserDefaults d(path);
        for (int i = 0; i < 200; ++i)
            d.setInteger(prefix + std::to_string(i), i);
    };
    if (child == 0) {
        char go;
        (void)!::read(ready[0], &go, 1);
        writeKeys("child-");
        // _exit ends the child without running the exit handlers and destructors it copied from
        // the parent.
        _exit(0);
    }
    (void)!::write(ready[1], "g", 1);
    writeKeys("parent-");
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(ready[0]);
    ::close(ready[1]);
    // All 400 keys must be present, so each write has to merge with what the other process already
    // wrote.
    UserDefaults reread(path);
    int missing = 0;
    for (const char* prefix : {"child-", "parent-"})
        for (int i = 0; i < 200; ++i)
            missing += reread.integerForKey(prefix + std::to_string(i)) == i ? 0 : 1;
    EXPECT_EQ(missing, 0);
}

TEST_F(Defaults, LinksAreWrittenThroughAndOtherFilesAreLeftAlone) {
    // A settings file kept elsewhere and linked in: the link stays.
    std::filesystem::create_directories(root + "/dotfiles");
    std::string target = root + "/dotfiles/settings.plist";
    std::string link = root + "/linked.plist";
    // The link's target does not exist yet; the write must create it through the link rather than
    // replace the link.
    std::filesystem::create_symlink(target, link);
    UserDefaults(link).setString("theme", "dark");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(UserDefaults(target).stringForKey("theme"), "dark");

    // A FIFO is neither waited on nor replaced, and the failure is told once;
    // so is a write into a folder that is not there.
    std::string fifo = root + "/fifo.plist";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Both paths fail. The two writes must produce one stderr line between them, and must not
    // block on the FIFO.
    for (const std::string& path : {fifo, root + "/no/such/folder/settings.plist"}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStderr();
        UserDefaults d(path);
        d.setInteger("a", 1);
        d.setInteger("b", 2);
        std::string output = testing::internal::GetCapturedStderr();
        EXPECT_EQ(output.rfind("Settings could not be saved to \"" + path + "\": ", 0), 0u)
            << output;
        EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
        // A value that could not be saved is still returned for the rest of the run.
        EXPECT_EQ(d.integerForKey("b"), 2); // kept for this run
    }
    EXPECT_EQ(std::filesystem::status(fifo).type(), std::filesystem::file_type::fifo);
}

TEST_F(Defaults, ObserversHearChangesOfTheirKeyOnly) {
    auto& d = UserDefaults::standard();
    int heard = 0;
    // The token returned here is what `removeObserver` needs later.
    auto token = d.addObserver("kShowShortcut", [&] { ++heard; });
    d.setString("kShowShortcut", "ctrl+space");
    d.setString("other", "x");
    d.removeObject("kShowShortcut");
    // The set and the removal of kShowShortcut count as 2; the write to "other" is not heard.
    EXPECT_EQ(heard, 2);
    d.removeObserver(token);
    d.setString("kShowShortcut", "ctrl+k");
    EXPECT_EQ(heard, 2);
}

TEST_F(Defaults, ReadAndWrittenFromManyThreads) {
    auto& d = UserDefaults::standard();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&d, t] {
            for (int i = 0; i < 50; ++i) {
                d.setInteger("count-" + std::to_string(t), i);
                (void)d.integerForKey("count-" + std::to_string((t + 1) % 4));
            }
        });
    for (auto& thread : threads)
        thread.join();
    // After the joins, every key's last value, 49, must be on disk.
    UserDefaults reread(d.path());
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(reread.integerForKey("count-" + std::to_string(t)), 49);
}

// SIGKILL runs no destructors or exit handlers, so each set must have reached the file before it
// returned.
TEST_F(Defaults, NothingIsLostWhenTheProcessIsKilled) {
    // A child sets values one by one and kills itself right after the last set returns.
    std::string path = root + "/killed.plist";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        UserDefaults d(path);
        for (int i = 0; i < 20; ++i)
            d.setInteger("useCount-" + std::to_string(i), i + 1);
        kill(getpid(), SIGKILL);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    UserDefaults reread(path);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(reread.integerForKey("useCount-" + std::to_string(i)), i + 1);
}

TEST_F(Defaults, EveryControlCharacterIsKeptExactlyInKeysAndValues) {
    // Every C0 and C1 control, the two non-characters XML cannot hold, and
    // bytes that are no UTF-8: a "useCount-" key or a "recentOpens" title
    // holding one must read back as it was stored.
    std::vector<std::string> odd;
    // The C0 controls are single bytes 0 through 0x1F.
    for (char32_t c = 0; c < 0x20; ++c)
        odd.push_back(std::string(1, static_cast<char>(c)));
    odd.push_back("\x7F");
    for (char32_t c = 0x80; c < 0xA0; ++c)
        odd.push_back({static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))});
    odd.push_back("\xEF\xBF\xBE"); // U+FFFE
    odd.push_back("\xEF\xBF\xBF"); // U+FFFF
    odd.push_back("\xFF");
    const std::string path = configHome + "/control.plist";
    for (const auto& c : odd) {
        SCOPED_TRACE(testing::PrintToString(c));
        const std::string key = "useCount-https://a.example/" + c + "x";
        const std::string title = "Title " + c + " end";
        // Stderr is captured around the writes, and the inner scope ends that store before the
        // file is reread.
        testing::internal::CaptureStderr();
        {
            UserDefaults defaults(path);
            defaults.setInteger(key, 3);
            defaults.setValue("recentOpens", Value(Value::Array{Value(title)}));
        }
        const std::string errors = testing::internal::GetCapturedStderr();
        UserDefaults reread(path);
        // NUL and a lone 0xFF fit neither form, so the whole write is refused.
        if (c == std::string(1, '\0') || c == "\xFF") {
            // No property list form keeps these: nothing is written, and
            // that is said once.
            EXPECT_FALSE(reread.valueForKey(key));
            EXPECT_FALSE(reread.valueForKey("recentOpens"));
            EXPECT_EQ(errors,
                      "Settings could not be saved to \"" + path +
                          "\": a text holds a character that a property list cannot keep\n");
            // Each character starts from an absent file.
            std::filesystem::remove(path);
            continue;
        }
        EXPECT_EQ(errors, "");
        EXPECT_EQ(reread.integerForKey(key), 3);
        auto recent = reread.arrayForKey("recentOpens");
        ASSERT_TRUE(recent);
        ASSERT_EQ(recent->size(), 1u);
        EXPECT_EQ(recent->front(), Value(title));
        // The XML form never drops the character: it refuses the value,
        // which the binary form then keeps.
        Value value(Value::Dictionary{{key, Value(title)}});
        // When XML accepts the value, it must read back exactly; when XML refuses, the binary file
        // checked above has kept it.
        if (auto xml = PropertyList::toXml(value)) {
            EXPECT_EQ(PropertyList::parse(*xml), value);
        }
        std::filesystem::remove(path);
    }
    // Tab and line feed are plain XML text, which stays XML.
    UserDefaults defaults(path);
    defaults.setString("plain", "a\tb\nc");
    // A plain tab and newline must leave the file in XML form.
    EXPECT_EQ(TestSupport::readFile(path).rfind("<?xml", 0), 0u);
}
