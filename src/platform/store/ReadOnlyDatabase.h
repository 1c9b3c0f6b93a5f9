#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

// Another application's SQLite database, opened read-only: the file is never
// created or written. Statements are fixed texts without parameters.
class ReadOnlyDatabase {
public:
    // The row's columns as UTF-8 texts, in the order of the statement.
    using Row = std::vector<std::string>;

    // nullopt-like nullptr when no database can be opened at the path. While
    // another connection holds a lock the read needs, each call keeps trying
    // until busyTimeout has passed since the first busy answer.
    static std::unique_ptr<ReadOnlyDatabase> open(const std::string& path,
                                                  std::chrono::milliseconds busyTimeout);
    // The same, opened on a private copy of the database file and of its
    // write-ahead log ("-wal") when there is one, made in a new folder of our
    // own that goes with the connection. Another program's lock on the file
    // is never waited for, and no file ever appears beside the original.
    // nullptr when either file is not a regular file, holds more than
    // maxBytes, or cannot be copied.
    static std::unique_ptr<ReadOnlyDatabase> openCopy(const std::string& path,
                                                      std::size_t maxBytes);
    ~ReadOnlyDatabase();
    ReadOnlyDatabase(const ReadOnlyDatabase&) = delete;
    ReadOnlyDatabase& operator=(const ReadOnlyDatabase&) = delete;

    // Runs the statement and hands each row to onRow, in row order. A row with
    // a NULL column or a text that is not valid UTF-8 is skipped. The rows end
    // at the first step that gives no row (the end, an error, or a lock held
    // beyond the timeout). False when the statement cannot be prepared.
    bool select(const std::string& sql, int columnCount,
                const std::function<void(const Row&)>& onRow);

private:
    explicit ReadOnlyDatabase(sqlite3* connection) : db(connection) {}
    sqlite3* db;
    // The folder of a private copy, removed after the connection closes.
    std::string copyFolder;
};
