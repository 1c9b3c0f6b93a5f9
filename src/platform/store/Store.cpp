/*
 * Wraps one SQLite connection as a store of our own, plus its prepared statements. open creates
 * the file with owner-only mode, opens it, and sets WAL, full sync and foreign keys. It then runs
 * each missing migration in a save transaction that also raises user_version. Statement owns one
 * sqlite3_stmt and keeps a failure flag that bind and step set and reset clears. NULL columns come
 * back as nullopt.
 */
#include "platform/store/Store.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

Store::Statement::Statement(Statement&& other) noexcept
    : statement(other.statement), hasFailed(other.hasFailed) {
    // The moved-from statement holds nullptr, so its destructor's finalize does nothing and the
    // handle is freed once.
    other.statement = nullptr;
}

Store::Statement& Store::Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        // The statement this object held is freed before it takes the other's handle.
        sqlite3_finalize(statement);
        statement = other.statement;
        hasFailed = other.hasFailed;
        other.statement = nullptr;
    }
    return *this;
}

Store::Statement::~Statement() {
    sqlite3_finalize(statement);
}

Store::Statement& Store::Statement::bind(int index, std::int64_t value) {
    // An invalid statement ignores binds; a failed bind makes later steps refuse to run until
    // reset.
    if (statement && sqlite3_bind_int64(statement, index, value) != SQLITE_OK)
        hasFailed = true;
    return *this;
}

Store::Statement& Store::Statement::bind(int index, const std::optional<std::string>& text) {
    if (!statement)
        return *this;
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may go away right after the
    // call; nullopt binds NULL.
    int rc = text ? sqlite3_bind_text64(statement, index, text->data(), text->size(),
                                        SQLITE_TRANSIENT, SQLITE_UTF8)
                  : sqlite3_bind_null(statement, index);
    if (rc != SQLITE_OK)
        hasFailed = true;
    return *this;
}

Store::Statement& Store::Statement::bind(int index, const std::optional<std::int64_t>& value) {
    if (!statement)
        return *this;
    int rc =
        value ? sqlite3_bind_int64(statement, index, *value) : sqlite3_bind_null(statement, index);
    if (rc != SQLITE_OK)
        hasFailed = true;
    return *this;
}

bool Store::Statement::step() {
    if (!statement || hasFailed)
        return false;
    int rc = sqlite3_step(statement);
    if (rc == SQLITE_ROW)
        return true;
    // SQLITE_DONE is the normal end of rows. Any other code, such as busy or a constraint error,
    // is sticky: later steps answer false at once until reset.
    if (rc != SQLITE_DONE)
        hasFailed = true;
    return false;
}

bool Store::Statement::run() {
    // Whether step gave a row is ignored; only failure counts, so a statement that does give a row
    // still counts as run.
    step();
    return statement && !hasFailed;
}

void Store::Statement::reset() {
    if (!statement)
        return;
    sqlite3_reset(statement);
    // sqlite3_reset keeps bound values; clearing them sets every parameter back to NULL for the
    // next use.
    sqlite3_clear_bindings(statement);
    hasFailed = false;
}

std::optional<std::string> Store::Statement::text(int column) const {
    if (!statement || sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    auto bytes = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // The length comes from sqlite3_column_bytes after the text is fetched, so a zero byte inside
    // the text is kept.
    return std::string(bytes ? bytes : "",
                       static_cast<std::size_t>(sqlite3_column_bytes(statement, column)));
}

std::optional<std::int64_t> Store::Statement::integer(int column) const {
    if (!statement || sqlite3_column_type(statement, column) == SQLITE_NULL)
        return std::nullopt;
    return sqlite3_column_int64(statement, column);
}

std::unique_ptr<Store> Store::open(const std::string& path,
                                   const std::vector<std::string>& migrations, std::string* error) {
    auto fail = [&](sqlite3* connection, const std::string& why) -> std::unique_ptr<Store> {
        if (error)
            *error =
                why + (connection ? std::string(": ") + sqlite3_errmsg(connection) : std::string());
        sqlite3_close(connection);
        return nullptr;
    };
    // What a store holds is the user's own: a new store file is readable by its
    // owner only, and SQLite gives its journal files the same mode.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
    sqlite3* db = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK)
        return fail(db, "cannot open " + path);
    // Another connection's lock is waited for up to 2000 ms before a call gives up busy.
    sqlite3_busy_timeout(db, 2000);
    std::unique_ptr<Store> store(new Store(db));

    // A commit that returned is on disk: a killed process or a lost machine
    // keeps it, and the journal brings back the last whole transaction.
    if (!store->execute("PRAGMA journal_mode=WAL") || !store->execute("PRAGMA synchronous=FULL") ||
        !store->execute("PRAGMA foreign_keys=ON"))
        return fail(nullptr, "cannot set up " + path + ": " + store->lastError());

    int version = store->schemaVersion();
    // With 3 migrations, versions 0 to 3 are accepted and 4 is refused; -1 means user_version
    // could not be read.
    if (version < 0 || static_cast<std::size_t>(version) > migrations.size())
        return fail(nullptr,
                    "store " + path + " has unknown schema version " + std::to_string(version));
    // A file at version 1 with 3 migrations runs migrations[1] and migrations[2], setting
    // user_version to 2 and then 3.
    for (auto v = static_cast<std::size_t>(version); v < migrations.size(); ++v) {
        // The migration and its version number commit together, so an interrupted migration leaves
        // the file at the earlier version, to be run again.
        bool migrated = store->save([&](Store& s) {
            return s.execute(migrations[v]) &&
                   s.execute("PRAGMA user_version=" + std::to_string(v + 1));
        });
        if (!migrated)
            return fail(nullptr, "cannot migrate " + path + " to version " + std::to_string(v + 1) +
                                     ": " + store->lastError());
    }
    return store;
}

Store::~Store() {
    sqlite3_close(db);
}

bool Store::save(const std::function<bool(Store&)>& work) {
    // BEGIN IMMEDIATE takes the write lock at once, so a busy writer shows here (after the busy
    // timeout) rather than at the first write inside work.
    if (!execute("BEGIN IMMEDIATE"))
        return false;
    // COMMIT runs only when work answered true. A failed COMMIT is rolled back like a false
    // answer.
    bool ok = work(*this) && execute("COMMIT");
    if (!ok)
        execute("ROLLBACK");
    return ok;
}

Store::Statement Store::prepare(std::string_view sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) !=
        SQLITE_OK) {
        // A failed prepare may leave a partial handle; the resulting invalid Statement makes bind,
        // step and the getters do nothing.
        sqlite3_finalize(statement);
        statement = nullptr;
    }
    return Statement(statement);
}

bool Store::execute(std::string_view sql) {
    // sqlite3_exec needs zero-terminated text, which a string_view need not be; all statements in
    // the text are run.
    std::string text(sql);
    return sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t Store::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(db);
}

int Store::schemaVersion() {
    Statement statement = prepare("PRAGMA user_version");
    if (!statement.step())
        return -1;
    // A NULL user_version reads as 0, the version of a new file.
    return static_cast<int>(statement.integer(0).value_or(0));
}

std::string Store::lastError() const {
    return sqlite3_errmsg(db);
}
