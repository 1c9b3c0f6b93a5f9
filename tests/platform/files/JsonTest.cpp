/*
 * Exercises Json parsing and the read-only views it hands out. Typed accessors give an empty
 * result instead of converting between kinds, and lookups through anything but an object yield
 * null. `parse` accepts only a single well-formed value in valid UTF-8, and `parseFile` reads both
 * a multi-megabyte file and a small one but refuses truncated, absent, directory and empty paths.
 */
#include "platform/files/Json.h"

#include "platform/files/FileManager.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

TEST(Json, ViewsGiveNothingForOtherKinds) {
    auto json =
        Json::parse(std::string(R"({"s":"text","n":5,"b":true,"z":null,"a":[1,"x"],"o":{"k":"v"},
                                "esc":"a\u003Cb\n"})"));
    ASSERT_TRUE(json);
    Json::Value root = json->root();
    EXPECT_EQ(root["s"].string(), "text");
    EXPECT_EQ(root["esc"].string(), "a<b\n");
    // No conversions: numbers, booleans and null are no strings.
    for (const char* key : {"n", "b", "z", "a", "o", "missing"})
        EXPECT_FALSE(root[key].string()) << key;
    EXPECT_TRUE(root["missing"].isNull());
    EXPECT_TRUE(root["z"].isNull());
    // Looking up in anything but an object gives null, also through null.
    EXPECT_TRUE(root["s"]["k"].isNull());
    // Arrays are not indexed by string keys, so "0" finds nothing.
    EXPECT_TRUE(root["a"]["0"].isNull());
    EXPECT_TRUE(root["missing"]["deeper"]["still"].isNull());

    EXPECT_FALSE(root["a"].object());
    // Unlike `object()`, `objectOrEmpty()` gives an empty view rather than nothing, so callers can
    // look up without checking first.
    EXPECT_TRUE(root["a"].objectOrEmpty().empty());
    EXPECT_FALSE(root["a"].objectOrEmpty().contains("0"));
    auto object = root["o"].object();
    ASSERT_TRUE(object);
    EXPECT_TRUE(object->contains("k"));
    EXPECT_FALSE(object->contains("v"));
    EXPECT_EQ((*object)["k"].string(), "v");

    auto array = root["a"].array();
    ASSERT_TRUE(array);
    ASSERT_EQ(array->size(), 2u);
    EXPECT_FALSE((*array)[0].string());
    EXPECT_EQ((*array)[1].string(), "x");
    EXPECT_FALSE(root["o"].array());
    EXPECT_FALSE(Json::Value().array());
}

TEST(Json, RefusesWhatIsNotOneWellFormedValue) {
    // The brackets balance, so refusing this input can only come from its nesting depth.
    std::string deep(5000, '[');
    deep += std::string(5000, ']');
    // The bad inputs are, in order: empty, unclosed, two values, a trailing comma, a BOM followed
    // by a byte that is never UTF-8, and a two-byte lead byte with no continuation.
    for (std::string bad :
         {std::string(), std::string("{"), std::string("{} {}"), std::string("{\"a\":1,}"),
          std::string("\xEF\xBB\xBF{\"a\":\"\xFF\"}"), std::string("{\"a\":\"\xC3\"}"), deep})
        EXPECT_FALSE(Json::parse(bad)) << bad.substr(0, 20);
}

using JsonFileTest = SandboxTest;

TEST_F(JsonFileTest, ParsesAFileOrFailsWithoutOne) {
    // Large enough for the huge-page buffer, and one small file.
    std::string big = "[";
    // Each element adds 35 bytes (32 characters, two quotes, a comma), and the loop stops once the
    // text reaches 5 MiB.
    while (big.size() < 5 * 1024 * 1024)
        big += "\"0123456789abcdef0123456789abcdef\",";
    big += "\"end\"]";
    TestSupport::writeFile(root + "/big.json", big);
    TestSupport::writeFile(root + "/small.json", R"({"k":"v"})");
    // Dropping the final "]" leaves an array that never closes.
    TestSupport::writeFile(root + "/cut.json", big.substr(0, big.size() - 1));
    auto parsed = Json::parseFile(root + "/big.json");
    ASSERT_TRUE(parsed);
    auto items = parsed->root().array();
    ASSERT_TRUE(items);
    EXPECT_EQ(items->back().string(), "end");
    // Every string whole, in buffers made ahead of the parse.
    EXPECT_EQ(items->size(), (big.size() - 7) / 35 + 1);
    EXPECT_EQ((*items)[items->size() / 2].string(), "0123456789abcdef0123456789abcdef");
    auto small = Json::parseFile(root + "/small.json");
    ASSERT_TRUE(small);
    EXPECT_EQ(small->root()["k"].string(), "v");
    FileManager::createDirectory(root + "/folder");
    TestSupport::writeFile(root + "/empty.json", "");
    // The "/folder" path names a directory, and empty.json has no value at all.
    for (const char* name : {"/cut.json", "/missing.json", "/folder", "/empty.json"})
        EXPECT_FALSE(Json::parseFile(root + name)) << name;
}
