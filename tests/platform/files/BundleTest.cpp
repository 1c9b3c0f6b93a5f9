/*
 * Checks that Bundle::resource finds the compiled-in Defaults plist, which parses to a dictionary
 * with webServerPortNumber 6210, and gives nothing for another extension or for a name that climbs
 * up with "..".
 */
#include "platform/files/Bundle.h"
#include "platform/files/PropertyList.h"

#include <gtest/gtest.h>

TEST(BundleTest, ResourcesAreCompiledIn) {
    auto defaults = Bundle::resource("Defaults", "plist");
    ASSERT_TRUE(defaults);
    auto value = PropertyList::parse(*defaults);
    ASSERT_TRUE(value && value->isDictionary());
    EXPECT_EQ(value->find("webServerPortNumber")->asInteger()
                  ? *value->find("webServerPortNumber")->asInteger()
                  : 0,
              6210);
    EXPECT_FALSE(Bundle::resource("Defaults", "json"));
    EXPECT_FALSE(Bundle::resource("../Defaults", "plist"));
}
