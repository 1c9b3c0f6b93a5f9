#include "platform/files/UserDefaults.h"
#include "platform/files/FileManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using Defaults = SandboxTest;

TEST_F(Defaults, RegisteredValuesAnswerForAbsentKeys) {
    auto& d = UserDefaults::standard();
    EXPECT_FALSE(d.valueForKey("showChrome"));
    EXPECT_FALSE(d.boolForKey("showChrome"));
    d.registerDefaults({{"showChrome", Value(true)}, {"webServerPortNumber", Value(6210)}});
    EXPECT_TRUE(d.boolForKey("showChrome"));
    EXPECT_EQ(d.integerForKey("webServerPortNumber"), 6210);
    d.setBool("showChrome", false);
    EXPECT_FALSE(d.boolForKey("showChrome"));
    d.removeObject("showChrome");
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
    EXPECT_EQ(d.integerForKey("r"), 3);
    EXPECT_EQ(d.integerForKey("t"), 12);
    EXPECT_EQ(d.integerForKey("word"), 0);
    EXPECT_EQ(d.integerForKey("b"), 1);
    EXPECT_EQ(d.integerForKey("missing"), 0);
    EXPECT_TRUE(d.boolForKey("n"));
    EXPECT_EQ(d.stringForKey("word"), "hello");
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
        auto& d = UserDefaults::standard();
        d.setValues({{"useCount-https://a.example/", Value(std::int64_t{5})},
                     {"recentOpens",
                      Value(Value::Array{Value(Value::Dictionary{
                          {"date", Value(when)}, {"url", Value("u")}, {"title", Value("t")}})})},
                     {"customFilePath", Value("/tmp/x y.txt")}});
        d.setValue("lastKnownTextRecordDate", Value(when));
    }
    EXPECT_EQ(UserDefaults::standardPath(), configHome + "/com.pebblewright.Quillmote.plist");
    std::string file = TestSupport::readFile(UserDefaults::standardPath());
    EXPECT_EQ(file.rfind("<?xml", 0), 0u);

    UserDefaults reread(UserDefaults::standardPath());
    EXPECT_EQ(reread.integerForKey("useCount-https://a.example/"), 5);
    EXPECT_EQ(reread.stringForKey("customFilePath"), "/tmp/x y.txt");
    EXPECT_EQ(reread.dateForKey("lastKnownTextRecordDate"), when);
    auto recent = reread.arrayForKey("recentOpens");
    ASSERT_TRUE(recent);
    EXPECT_EQ(recent->at(0).find("date")->asDate() ? *recent->at(0).find("date")->asDate()
                                                   : Value::Date{},
              when);
}

TEST_F(Defaults, AnUnreadableFileStartsEmpty) {
    TestSupport::writeFile(UserDefaults::standardPath(), "garbage");
    UserDefaults d(UserDefaults::standardPath());
    EXPECT_TRUE(d.persistentDomain().empty());
    d.setInteger("k", 1);
    EXPECT_EQ(UserDefaults(UserDefaults::standardPath()).integerForKey("k"), 1);
}

TEST_F(Defaults, ObserversHearChangesOfTheirKeyOnly) {
    auto& d = UserDefaults::standard();
    int heard = 0;
    auto token = d.addObserver("kShowShortcut", [&] { ++heard; });
    d.setString("kShowShortcut", "ctrl+space");
    d.setString("other", "x");
    d.removeObject("kShowShortcut");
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
    UserDefaults reread(d.path());
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(reread.integerForKey("count-" + std::to_string(t)), 49);
}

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
