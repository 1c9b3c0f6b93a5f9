#include "platform/runtime/DescriptorLimit.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

// The soft limit goes up to the hard one; a process started under the usual
// 1024 can then hold far more connections and files.
TEST(DescriptorLimit, RaisesTheSoftLimitToTheHardOne) {
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    if (saved.rlim_max == RLIM_INFINITY || saved.rlim_max <= 64)
        GTEST_SKIP() << "no finite hard limit above 64";
    rlimit lowered = saved;
    lowered.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    EXPECT_EQ(DescriptorLimit::current(), 64u);
    EXPECT_EQ(DescriptorLimit::raiseToHardLimit(), saved.rlim_max);
    EXPECT_EQ(DescriptorLimit::current(), saved.rlim_max);
    setrlimit(RLIMIT_NOFILE, &saved);
}
