/*
 * Opens another program's SQLite file read-only, either directly with a busy timeout or on a copy
 * made in a temporary folder. select hands each complete UTF-8 row to a callback. The copy's
 * folder is kept in copyFolder, and the destructor closes the connection before removing that
 * folder.
 */
#include "platform/store/ReadOnlyDatabase.h"

#include "platform/files/FileManager.h"
#include "platform/text/Text.h"

#include <cerrno>

#include <sqlite3.h>

std::unique_ptr<ReadOnlyDatabase> ReadOnlyDatabase::open(const std::string& path,
                                                         std::chrono::milliseconds busyTimeout) {
    sqlite3* db = nullptr;
    // No SQLITE_OPEN_CREATE: a missing file stays missing.
    int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave a handle in db, so it is closed here; closing a null
        // handle does nothing.
        sqlite3_close(db);
        return nullptr;
    }
    // SQLite takes the timeout as an int count of milliseconds.
    sqlite3_busy_timeout(db, static_cast<int>(busyTimeout.count()));
    return std::unique_ptr<ReadOnlyDatabase>(new ReadOnlyDatabase(db));
}

std::unique_ptr<ReadOnlyDatabase> ReadOnlyDatabase::openCopy(const std::string& path,
                                                             std::size_t maxBytes) {
    auto folder = FileManager::makeTemporaryDirectory();
    if (!folder)
        return nullptr;
    // The copy keeps the file's name: the log is found by it.
    std::string name = path.substr(path.find_last_of('/') + 1);
    std::string copy = FileManager::appendPathComponent(*folder, name.empty() ? "db" : name);
    bool copied = FileManager::copyRegularFile(path, copy, maxBytes) == 0;
    if (copied) {
        // The log holds what the writer has not yet moved into the file.
        int logError = FileManager::copyRegularFile(path + "-wal", copy + "-wal", maxBytes);
        // ENOENT means there is no log beside the file, which is accepted; any other error fails
        // the copy.
        copied = logError == 0 || logError == ENOENT;
    }
    std::unique_ptr<ReadOnlyDatabase> database;
    if (copied)
        database = open(copy, std::chrono::milliseconds(0));
    if (!database) {
        // Reached by a failed copy or a failed open; the folder goes with any partial files in it.
        FileManager::removeItem(*folder);
        return nullptr;
    }
    database->copyFolder = *folder;
    return database;
}

ReadOnlyDatabase::~ReadOnlyDatabase() {
    sqlite3_close(db);
    if (!copyFolder.empty())
        FileManager::removeItem(copyFolder);
}

bool ReadOnlyDatabase::select(const std::string& sql, int columnCount,
                              const std::function<void(const Row&)>& onRow) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
            SQLITE_OK ||
        !statement) {
        sqlite3_finalize(statement);
        return false;
    }
    // One row vector is reused for every row; onRow sees it overwritten by the next usable row, so
    // it must copy what it keeps.
    Row row(static_cast<std::size_t>(columnCount));
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // A statement with fewer result columns than asked gives no usable rows at all.
        bool usable = sqlite3_column_count(statement) >= columnCount;
        for (int i = 0; usable && i < columnCount; ++i) {
            if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
                usable = false;
                break;
            }
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
            // The length is read after sqlite3_column_text, so it counts the bytes of the text
            // form; numeric columns arrive as their decimal text.
            int length = sqlite3_column_bytes(statement, i);
            std::string_view value(text ? text : "", text ? static_cast<std::size_t>(length) : 0);
            if (!text || !Text::isValidUtf8(value)) {
                usable = false;
                break;
            }
            row[static_cast<std::size_t>(i)].assign(value);
        }
        if (usable)
            onRow(row);
    }
    sqlite3_finalize(statement);
    // True even when stepping stopped on an error or a busy lock: the caller only learns that the
    // statement compiled.
    return true;
}
