#include "platform/files/UserDefaults.h"

#include <gtest/gtest.h>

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
    auto found = defaults.integersWithPrefix("useCount-");
    std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"", 5},           {"https://a/", 3},    {"https://both/", 8},
        {"https://r/", 4}, {"https://real/", 2}, {"https://text/", 12}};
    EXPECT_EQ(found, expected);
    for (const auto& [rest, value] : found)
        EXPECT_EQ(value, defaults.integerForKey("useCount-" + rest)) << rest;
}
