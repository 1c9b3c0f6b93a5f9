#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// An SQLite 3 store file of our own: write-ahead journal, full sync at each
// commit, and a schema version (user_version) that open() brings up to date.
// One store is used from one thread at a time.
class Store {
public:
    // A prepared statement; bind parameters are numbered from 1, columns from 0.
    class Statement {
    public:
        Statement(Statement&&) noexcept;
        Statement& operator=(Statement&&) noexcept;
        ~Statement();

        explicit operator bool() const { return statement != nullptr; }
        Statement& bind(int index, std::int64_t value);
        Statement& bind(int index, const std::optional<std::string>& text);
        Statement& bind(int index, const std::optional<std::int64_t>& value);
        // Advances to the next row: true while there is one. A failure ends the
        // rows and is remembered in failed().
        bool step();
        // Runs a statement that gives no rows; false when it failed.
        bool run();
        bool failed() const { return hasFailed; }
        void reset();

        std::optional<std::string> text(int column) const;
        std::optional<std::int64_t> integer(int column) const;

    private:
        friend class Store;
        explicit Statement(sqlite3_stmt* prepared) : statement(prepared) {}
        sqlite3_stmt* statement = nullptr;
        bool hasFailed = false;
    };

    // Opens (creating when missing) the store file and runs, each in its own
    // transaction, the migrations that the file has not had yet: migrations[i]
    // takes a store from version i to version i + 1. A store written by a
    // newer program (a higher version than the migrations know) is not opened.
    // A new store file (and so its journal files) is readable by its owner only.
    static std::unique_ptr<Store> open(const std::string& path,
                                       const std::vector<std::string>& migrations,
                                       std::string* error = nullptr);
    ~Store();
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Runs work in one write transaction and commits it when work answers
    // true: either all of its changes are stored or none. False when work
    // answered false or anything failed (the changes are then rolled back).
    bool save(const std::function<bool(Store&)>& work);

    // An invalid statement (false in a test) when the SQL does not compile.
    Statement prepare(std::string_view sql);
    bool execute(std::string_view sql);
    std::int64_t lastInsertRowId() const;
    int schemaVersion();
    std::string lastError() const;

private:
    explicit Store(sqlite3* connection) : db(connection) {}
    sqlite3* db = nullptr;
};
