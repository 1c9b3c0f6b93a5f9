#include "platform/files/SecurityScopedBookmark.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

using Grants = SandboxTest;

TEST_F(Grants, ResolveWhileTheFileIsThere) {
    std::string path = root + "/Safari/Bookmarks.plist";
    TestSupport::writeFile(path, "x");
    auto data = SecurityScopedBookmark::create(path);
    ASSERT_TRUE(data);
    auto resolved = SecurityScopedBookmark::resolve(*data);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, path);
    EXPECT_FALSE(resolved->stale);

    // A file replaced at the same path still resolves, reported stale.
    // (The new file exists before the old one goes, so it cannot reuse its inode.)
    TestSupport::writeFile(root + "/other", "y");
    std::remove(path.c_str());
    std::rename((root + "/other").c_str(), path.c_str());
    resolved = SecurityScopedBookmark::resolve(*data);
    ASSERT_TRUE(resolved);
    EXPECT_TRUE(resolved->stale);

    std::remove(path.c_str());
    EXPECT_FALSE(SecurityScopedBookmark::resolve(*data));
}

TEST_F(Grants, RefusesMissingFilesAndDamagedData) {
    EXPECT_FALSE(SecurityScopedBookmark::create(root + "/missing"));
    TestSupport::writeFile(root + "/f", "x");
    auto data = *SecurityScopedBookmark::create(root + "/f");
    for (auto damaged :
         {Value::Data{}, Value::Data{'Q', 'M'}, Value::Data(data.begin(), data.begin() + 21)}) {
        EXPECT_FALSE(SecurityScopedBookmark::resolve(damaged));
    }
    data[4] = 9; // unknown version
    EXPECT_FALSE(SecurityScopedBookmark::resolve(data));
}
