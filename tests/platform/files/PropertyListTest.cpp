/*
 * Checks that PropertyList turns a Value tree into XML and binary forms that both parse back equal
 * to the original. It also checks that parse refuses malformed input and nesting deeper than
 * `maxDepth`.
 */
#include "platform/files/PropertyList.h"

#include <gtest/gtest.h>

namespace {

Value sample() {
    using namespace std::chrono;
    // This date has a fractional second, so the equality checks after the round trip require each
    // form to return it.
    Value::Date when{duration_cast<system_clock::duration>(microseconds(1700000000123456LL))};
    return Value(Value::Dictionary{
        {"bool", Value(true)},
        {"int", Value(std::int64_t{-42})},
        {"big", Value(std::int64_t{1} << 40)},
        {"real", Value(2.5)},
        {"text", Value("caf\xC3\xA9 <&>")},
        {"data", Value(Value::Data{0, 1, 2, 255})},
        {"date", Value(when)},
        {"list", Value(Value::Array{Value(1), Value("two"), Value(Value::Dictionary{})})},
    });
}

} // namespace

TEST(PropertyList, RoundTripsEveryTypeInBothForms) {
    Value original = sample();
    auto xml = PropertyList::toXml(original);
    ASSERT_TRUE(xml);
    // An rfind at position 0 that returns 0 is a starts-with check.
    EXPECT_EQ(xml->rfind("<?xml", 0), 0u);
    auto binary = PropertyList::toBinary(original);
    ASSERT_TRUE(binary);
    EXPECT_EQ(binary->rfind("bplist00", 0), 0u);
    EXPECT_EQ(PropertyList::parse(*xml), original);
    EXPECT_EQ(PropertyList::parse(*binary), original);
}

TEST(PropertyList, RefusesWhatIsNoPropertyList) {
    // The three-byte NUL string is built with an explicit length, because the literal alone would
    // end at its first byte.
    for (std::string bad : {std::string(), std::string("not a plist"), std::string("bplist00"),
                            std::string("<?xml version=\"1.0\"?><plist><dict><key>a</key>"),
                            std::string("\0\0\0", 3)})
        EXPECT_FALSE(PropertyList::parse(bad)) << bad;
    // A default-constructed Value has no XML form.
    EXPECT_FALSE(PropertyList::toXml(Value()));
}

TEST(PropertyList, RefusesNestingBeyondTheLimit) {
    auto nested = [](int depth) {
        std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
        for (int i = 0; i < depth; ++i)
            xml += "<array>";
        for (int i = 0; i < depth; ++i)
            xml += "</array>";
        return xml + "</plist>";
    };
    // Nesting of exactly `maxDepth` is still accepted.
    EXPECT_TRUE(PropertyList::parse(nested(PropertyList::maxDepth)));
    EXPECT_FALSE(PropertyList::parse(nested(PropertyList::maxDepth + 10)));
    // Very deep nesting must be refused by the depth check before any recursion could exhaust the
    // stack.
    EXPECT_FALSE(PropertyList::parse(nested(100000))); // refused, not a stack overflow
}
