/*
 * Times refreshes of the real bookmark index against a private home that holds two Firefox profile
 * databases, each under an exclusive lock with its last rows only in the write-ahead log. Variable
 * sets an environment variable and puts the old value back when it goes. LockedDatabase builds and
 * locks one database and releases it when destroyed. measureIn creates the home and the two
 * databases, runs the rounds through the given StallMeter, and lets the databases go in an inner
 * block, before the Variables restore the environment and the temporary folder is removed. The
 * exported function then makes the home's standard settings current again.
 */
#include "LockedFirefoxStalls.h"

#include "collection/index/Bookmarks.h"
#include "platform/files/UserDefaults.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace {

// The real index with its real importers, in whatever home is current.
class Index : public Bookmarks {};

// Sets an environment variable for the life of this object.
class Variable {
public:
    // The earlier value is kept only if one existed, so the destructor can tell an unset variable
    // from one that was set; name keeps the pointer it is given, and every caller here passes a
    // literal.
    Variable(const char* variable, const std::string& value) : name(variable) {
        if (const char* old = std::getenv(variable))
            saved = old;
        setenv(variable, value.c_str(), 1);
    }
    ~Variable() {
        if (saved)
            setenv(name, saved->c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    std::optional<std::string> saved;
};

// A Firefox profile database of the given number of bookmarks in write-ahead
// mode, the last of them only in the log, held under an exclusive lock until
// this object goes.
class LockedDatabase {
public:
    // Rows go into the main file until nine tenths are written, with auto-checkpoint off so
    // nothing moves on its own; the TRUNCATE checkpoint then folds them in, and the rest are
    // committed only to the log. For 1000 bookmarks, rows 0 to 899 end up in the main file and 900
    // to 999 only in the log; BEGIN EXCLUSIVE then keeps the write lock until the destructor.
    LockedDatabase(const std::string& path, const std::string& site, int bookmarks) {
        sqlite3_open(path.c_str(), &db);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA wal_autocheckpoint=0");
        exec("CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT)");
        exec("CREATE TABLE items(id INTEGER PRIMARY KEY, urlId INTEGER, title TEXT)");
        exec("BEGIN");
        for (int i = 0; i < bookmarks; ++i) {
            if (i == bookmarks * 9 / 10) {
                exec("COMMIT");
                exec("PRAGMA wal_checkpoint(TRUNCATE)");
                exec("PRAGMA locking_mode=EXCLUSIVE");
                exec("BEGIN");
            }
            std::string n = std::to_string(i);
            // Each URL carries the profile name and the row number, so no row of one profile
            // repeats a row of the other.
            exec("INSERT INTO urls VALUES (" + n + ", 'https://" + site + n + ".example/page')");
            exec("INSERT INTO items VALUES (" + n + ", " + n + ", 'Bookmark " + n + "')");
        }
        exec("COMMIT");
        exec("BEGIN EXCLUSIVE");
    }
    ~LockedDatabase() {
        // Ends the exclusive transaction opened in the constructor before the connection closes.
        exec("ROLLBACK");
        sqlite3_close(db);
    }

private:
    void exec(const std::string& sql) { sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr); }
    sqlite3* db = nullptr;
};

// HOME and the XDG folders point into the temporary folder for the whole call, so the profiles are
// found only there and the user's own files are never read.
void measureIn(int rounds, int bookmarks, StallMeter& meter,
               std::vector<StallMeter::Stall>& stalls) {
    QTemporaryDir folder;
    const std::string home = folder.path().toStdString();
    Variable homeVariable("HOME", home);
    Variable config("XDG_CONFIG_HOME", home + "/config");
    Variable data("XDG_DATA_HOME", home + "/data");
    for (const char* sub : {"config", "data"})
        std::filesystem::create_directories(home + "/" + sub);
    UserDefaults::setStandard(std::make_shared<UserDefaults>("")); // in memory
    // The settings hold only showFirefox, so the index reads the Firefox profiles.
    UserDefaults::standard().setBool("showFirefox", true);
    {
        // Two profiles, each held locked.
        std::vector<std::unique_ptr<LockedDatabase>> held;
        for (const char* profile : {"a.default-release", "b.work"}) {
            // Each database sits at home/.mozilla/firefox/<profile>/weave/bookmarks.sqlite, with
            // the profile name also used as the site in its URLs.
            std::string weave = home + "/.mozilla/firefox/" + profile + "/weave";
            std::filesystem::create_directories(weave);
            held.push_back(
                std::make_unique<LockedDatabase>(weave + "/bookmarks.sqlite", profile, bookmarks));
        }
        // The index is built only after both locked databases exist in the private home.
        Index index;
        for (int round = 0; round < rounds; ++round) {
            bool done = false;
            meter.start();
            index.refresh([&](bool) { done = true; });
            // A 60-second deadline ends a round whose refresh never completes, so a hung refresh
            // gives a stall rather than a hang.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!done && std::chrono::steady_clock::now() < deadline)
                QCoreApplication::processEvents(QEventLoop::AllEvents |
                                                QEventLoop::WaitForMoreEvents);
            stalls.push_back(meter.stop());
            // Both profiles read in full give 2 × bookmarks marks (2000 for 1000 each), the rows
            // held only in the log included; a shortfall is printed but the rounds go on.
            if (index.markCount() != 2 * static_cast<std::size_t>(bookmarks))
                std::fprintf(stderr, "locked Firefox: %zu marks read\n", index.markCount());
        }
    }
}

} // namespace

// The stalls of every round, in order, one per refresh.
std::vector<StallMeter::Stall> measureLockedFirefoxRefreshes(int rounds, int bookmarks,
                                                             StallMeter& meter) {
    std::vector<StallMeter::Stall> stalls;
    measureIn(rounds, bookmarks, meter, stalls);
    // The settings of the home, which the measurement never wrote, put back.
    UserDefaults::setStandard(std::make_shared<UserDefaults>(UserDefaults::standardPath()));
    return stalls;
}
