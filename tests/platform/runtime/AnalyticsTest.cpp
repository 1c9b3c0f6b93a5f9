// Crash reports are written locally by a real process that dies of a signal.
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Each test runs in a SandboxTest root, so crash reports from one test never reach another.
class AnalyticsTest : public SandboxTest {
protected:
    // Runs the crashing helper with the given arguments; the reports it left.
    std::vector<fs::path> crash(const std::vector<std::string>& arguments) {
        // XDG_STATE_HOME points under the sandbox, which is why reports are looked for under
        // root/state/Quillmote/crashes.
        ChildProcess process(QM_BINARY_DIR "/tests/qm_crash", arguments,
                             {{"XDG_STATE_HOME", root + "/state"}});
        EXPECT_TRUE(process.started()) << process.error();
        EXPECT_TRUE(process.waitForExit(std::chrono::seconds(30)));
        // The process still ends by its signal, not by a normal exit.
        EXPECT_NE(process.terminatingSignal(), 0) << "exit status " << process.exitCode();
        // The error_code overload makes a missing crashes directory give an empty list instead of
        // throwing.
        std::vector<fs::path> reports;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(crashes, error))
            reports.push_back(entry.path());
        return reports;
    }

    void SetUp() override {
        SandboxTest::SetUp();
        crashes = root + "/state/Quillmote/crashes";
    }

    std::string crashes;
};

// Both cases share one sandbox, so reports pile up. The count must be 1 after the first crash and
// 2 after the second, and the new report is the one naming this case's signal.
TEST_F(AnalyticsTest, AFatalSignalLeavesAReportReadableByTheUserOnly) {
    struct Case {
        const char* how;
        const char* signal;
    };
    const Case cases[] = {{"segv", "signal: 11 (SIGSEGV)"}, {"abort", "signal: 6 (SIGABRT)"}};
    std::size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const auto reports = crash({"usage", "crashes", c.how});
        ASSERT_EQ(reports.size(), ++count);
        fs::path latest;
        for (const auto& report : reports)
            if (TestSupport::readFile(report).find(c.signal) != std::string::npos)
                latest = report;
        ASSERT_FALSE(latest.empty());
        const std::string text = TestSupport::readFile(latest);
        EXPECT_EQ(text.rfind("Quillmote 0.1\n", 0), 0u) << text;
        EXPECT_NE(text.find("\nbacktrace:\n"), std::string::npos);
        // Frames of the program that crashed, symbolised by name.
        EXPECT_NE(text.find("qm_crash"), std::string::npos) << text;
        // The report must be mode 0600 and the directory 0700.
        EXPECT_EQ(fs::status(latest).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_EQ(fs::status(crashes).permissions() & fs::perms::all, fs::perms::owner_all);
    }
}

// A process that has no descriptor left still leaves its report.
TEST_F(AnalyticsTest, AReportIsWrittenWithNoDescriptorLeft) {
    for (const char* how : {"segv", "abort"}) {
        SCOPED_TRACE(how);
        // The directory is cleared first, so each crash must leave exactly one report.
        fs::remove_all(crashes);
        const auto reports = crash({"crashes", "exhaust", how});
        ASSERT_EQ(reports.size(), 1u);
        const std::string text = TestSupport::readFile(reports.front());
        EXPECT_EQ(text.rfind("Quillmote 0.1\n", 0), 0u) << text;
        EXPECT_NE(text.find("qm_crash"), std::string::npos) << text;
        EXPECT_EQ(fs::status(reports.front()).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        // Report files are named starting with "crash-".
        EXPECT_EQ(reports.front().filename().string().rfind("crash-", 0), 0u);
    }
}

TEST_F(AnalyticsTest, WithoutCrashReportingNothingIsWritten) {
    // Without "crashes" among the helper's arguments, the crash leaves no report directory or
    // report.
    EXPECT_TRUE(crash({"usage", "segv"}).empty());
}

} // namespace
