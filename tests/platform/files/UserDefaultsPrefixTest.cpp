/*
 * Tests two UserDefaults readers. `integersWithPrefix` merges registered and set values under a
 * prefix. `keysChangedSince` lets a reader, through a ChangePosition it keeps, follow changed keys
 * one by one, and it answers with nothing when the reader must reread everything instead.
 */
#include "platform/files/UserDefaults.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdlib.h>

TEST(UserDefaultsPrefixTest, GivesEveryKeyWithThePrefixAsIntegerForKeyWould) {
    UserDefaults defaults("");
    defaults.registerDefaults({{"useCount-https://r/", Value(std::int64_t{4})},
                               {"useCount-https://both/", Value(std::int64_t{1})}});
    defaults.setValues({{"useCount-https://a/", Value(std::int64_t{3})},
                        {"useCount-https://both/", Value(std::int64_t{8})},
                        {"useCount-https://text/", Value(std::string("12"))},
                        {"useCount-https://real/", Value(2.9)},
                        {"useCount-", Value(std::int64_t{5})},
                        {"useCountX", Value(std::int64_t{6})},
                        {"other", Value(std::int64_t{7})}});
    // Results are sorted by the key with the prefix removed. A set value wins over a registered
    // one ("both" gives 8), "12" converts to 12, 2.9 truncates to 2, and the bare prefix gives the
    // empty rest; "useCountX" and "other" do not match.
    auto found = defaults.integersWithPrefix("useCount-");
    std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"", 5},           {"https://a/", 3},    {"https://both/", 8},
        {"https://r/", 4}, {"https://real/", 2}, {"https://text/", 12}};
    EXPECT_EQ(found, expected);
    // Each integer must agree with the single-key reader, conversions included.
    for (const auto& [rest, value] : found)
        EXPECT_EQ(value, defaults.integerForKey("useCount-" + rest)) << rest;
}

// A reader follows changes key by key while it can, and is told to read
// everything when it cannot.
TEST(UserDefaultsPrefixTest, TellsTheKeysChangedSinceAReaderLastLooked) {
    UserDefaults defaults("");
    UserDefaults::ChangePosition position;
    // Answering nothing still moves the position forward, so the second look reports an empty
    // list.
    EXPECT_FALSE(defaults.keysChangedSince(position, "useCount-")) << "a first look reads all";
    EXPECT_EQ(defaults.keysChangedSince(position, "useCount-"), std::vector<std::string>{});

    defaults.setInteger("useCount-https://a/", 1);
    // Setting a null Value still counts as a change to key b, while "other" is filtered out by the
    // prefix.
    defaults.setValues({{"useCount-https://b/", Value()}, {"other", Value(true)}});
    defaults.setInteger("useCount-https://a/", 2);
    auto keys = defaults.keysChangedSince(position, "useCount-");
    ASSERT_TRUE(keys);
    // Repeated changes to key a are listed each time, in order, without merging.
    EXPECT_EQ(*keys, (std::vector<std::string>{"useCount-https://a/", "useCount-https://b/",
                                               "useCount-https://a/"}));

    // This copy still points before the registration, for use with a different store below.
    UserDefaults::ChangePosition copy = position;
    // Registering defaults cannot be told key by key, so the next look must reread everything.
    defaults.registerDefaults({{"useCount-https://c/", Value(std::int64_t{3})}});
    EXPECT_FALSE(defaults.keysChangedSince(position, "useCount-"));

    UserDefaults another("");
    EXPECT_FALSE(another.keysChangedSince(copy, "useCount-")) << "a position of another store";

    // 5000 changes overrun the kept history. The failed look renews the position, so the single
    // change after it is reported alone.
    for (int n = 0; n < 5000; ++n)
        defaults.setInteger("useCount-https://many/" + std::to_string(n), n);
    EXPECT_FALSE(defaults.keysChangedSince(position, "useCount-")) << "more than is kept";
    defaults.setInteger("useCount-https://d/", 4);
    EXPECT_EQ(defaults.keysChangedSince(position, "useCount-"),
              std::vector<std::string>{"useCount-https://d/"});
}

// Values that another process wrote reach this store when it next writes;
// they are not told key by key.
TEST(UserDefaultsPrefixTest, AnotherProcesssWriteMakesReadersReadEverything) {
    // mkdtemp fills in the XXXXXX in place, so `folder` becomes the created directory's path.
    std::string folder = testing::TempDir() + "/qm-prefix-XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    UserDefaults mine(folder + "/settings.plist");
    UserDefaults theirs(folder + "/settings.plist");
    UserDefaults::ChangePosition position;
    // This first look only sets the position; its answer is ignored.
    mine.keysChangedSince(position, "");
    mine.setInteger("useCount-https://a/", 1);
    ASSERT_TRUE(mine.keysChangedSince(position, ""));

    theirs.setInteger("useCount-https://b/", 2);
    mine.setInteger("useCount-https://a/", 3);
    // Mine's write picked up theirs' key b from the shared file, which forces a full reread.
    EXPECT_FALSE(mine.keysChangedSince(position, ""));
    EXPECT_EQ(mine.integerForKey("useCount-https://b/"), 2);
    std::filesystem::remove_all(folder);
}
