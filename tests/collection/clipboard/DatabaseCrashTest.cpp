// The clipboard memory after its writer was killed (-9) at random moments:
// the store opens, passes SQLite's integrity check, and holds every content
// whose save had returned, whole, and no content in part.
#include "collection/clipboard/Database.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <thread>

namespace {

using DatabaseCrashTest = SandboxTest;

std::string integrityCheck(const std::string& path) {
    sqlite3* db = nullptr;
    std::string result = "cannot open";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

TEST_F(DatabaseCrashTest, AKilledWriterLeavesEverySavedContentWholeAndNoHalfContent) {
    const std::string path = root + "/Quillmote.sqlite";
    const std::string writer = std::string(QM_BINARY_DIR) + "/tests/qm_memory_writer";
    std::mt19937 random(std::random_device{}());
    std::map<std::string, long> acknowledged; // run -> highest content number reported saved
    const int rounds = 40;

    for (int round = 0; round < rounds; ++round) {
        std::string run = std::to_string(round);
        ChildProcess process(writer, {path, run});
        ASSERT_TRUE(process.started()) << process.error();
        // Let it save a random number of contents, then kill it a random
        // moment later: before, inside or after a transaction.
        long wanted = std::uniform_int_distribution<long>(1, 60)(random);
        long saved = -1;
        std::string pending;
        auto takeLines = [&] {
            for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
                saved = std::stol(pending.substr(6, end - 6));
                pending.erase(0, end + 1);
            }
        };
        while (saved + 1 < wanted && process.running()) {
            pending += process.read(std::chrono::milliseconds(100));
            takeLines();
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        process.kill();
        ASSERT_TRUE(process.waitForExit(std::chrono::seconds(5)));
        // A line may have come between the last read and the kill.
        pending += process.read(std::chrono::milliseconds(0));
        takeLines();
        ASSERT_EQ(process.terminatingSignal(), SIGKILL) << "the writer ended on its own";
        acknowledged[run] = saved;

        ASSERT_EQ(integrityCheck(path), "ok") << "round " << round;
        Database database(path);
        database.setup();
        std::regex header(R"(content (\d+)-(\d+) k=(\d+)( .*)?)");
        std::map<std::string, std::set<long>> stored;
        for (const LinkGroup& group : database.findAllLinkGroupsSortedByDateCreated(true)) {
            std::smatch m;
            ASSERT_TRUE(group.contextStr && std::regex_match(*group.contextStr, m, header));
            std::string groupRun = m[1];
            long n = std::stol(m[2]);
            std::size_t links = std::stoul(m[3]);
            ASSERT_EQ(group.links.size(), links) << "a content in part: " << m[1] << "-" << n;
            for (std::size_t k = 0; k < links; ++k)
                ASSERT_EQ(group.links[k].urlStr, "https://r" + groupRun + "-n" + std::to_string(n) +
                                                     ".example/" + std::to_string(k));
            ASSERT_TRUE(stored[groupRun].insert(n).second) << "stored twice";
        }
        for (const auto& [pastRun, last] : acknowledged) {
            // Every content reported saved is there, and nothing beyond the one
            // whose save was under way at the kill.
            const std::set<long>& numbers = stored[pastRun];
            for (long n = 0; n <= last; ++n)
                ASSERT_TRUE(numbers.count(n)) << "lost " << pastRun << "-" << n;
            ASSERT_LE(numbers.empty() ? -1 : *numbers.rbegin(), last + 1);
            ASSERT_EQ(numbers.size(),
                      static_cast<std::size_t>((numbers.empty() ? -1 : *numbers.rbegin()) + 1));
        }
    }
}

} // namespace
