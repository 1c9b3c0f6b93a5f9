#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

namespace TestSupport {

// Makes the SQLite file at path and runs the statements of sql in it. Call it
// inside ASSERT_NO_FATAL_FAILURE: a file that cannot be made ends the test.
inline void createDatabase(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace TestSupport
