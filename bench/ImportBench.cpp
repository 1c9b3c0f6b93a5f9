// qm-bench import-chrome|import-safari|import-firefox|import-cloudtabs|import-hook FILE:
// one importer's whole read of FILE, as the refresh runs it, timed over several runs.
#include "BenchCommand.h"

#include "collection/importers/ChromiumImporter.h"
#include "collection/importers/FirefoxImporter.h"
#include "collection/importers/HookImporter.h"
#include "collection/importers/SafariImporter.h"
#include "collection/importers/iCloudTabsImporter.h"
#include "platform/files/FileManager.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

using Marks = BookmarksImporter::Marks;

// Runs read() the given number of times; prints the marks of the last run and
// the median time. read() returns the number of marks.
int measure(const BenchArgs& args, const std::function<std::size_t(const std::string&)>& read,
            bool throughput) {
    if (args.empty()) {
        std::fprintf(stderr, "a FILE is needed\n");
        return 2;
    }
    const std::string& path = args[0];
    int runs = std::stoi(benchOption(args, "--runs", "7"));
    std::vector<double> times;
    std::size_t marks = 0;
    for (int i = 0; i < runs; ++i) {
        auto start = std::chrono::steady_clock::now();
        marks = read(path);
        std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        times.push_back(took.count());
    }
    printFigure("marks", static_cast<double>(marks), "marks");
    if (marks == 0) {
        // Nothing was read: no figure here measures an import.
        std::fprintf(stderr, "%s gave no marks\n", path.c_str());
        return 1;
    }
    printFigure("import_ms", median(times), "ms");
    printFigure("import_ms_p99", percentile(times, 99), "ms");
    printFigure("import_ms_max", percentile(times, 100), "ms");
    if (throughput) {
        std::error_code ec;
        double mb = static_cast<double>(std::filesystem::file_size(path, ec)) / (1024.0 * 1024.0);
        printFigure("mb_per_s", mb / (median(times) / 1000.0), "MB/s");
    }
    return 0;
}

// The completion of an importer: keeps the count. Importers deliver on the
// pool or the main queue, so the read is over only once it was called.
struct Count {
    std::atomic<std::size_t> marks{0};
    std::atomic<bool> delivered{false};
    BookmarksImporter::Completion completion() {
        return [this](std::optional<Marks> result) {
            marks = result ? result->size() : 0;
            delivered = true;
        };
    }
    std::size_t wait() {
        runEventLoopUntil([this] { return delivered.load(); });
        return marks;
    }
};

int chrome(const BenchArgs& args) {
    // What the Chromium importer's worker does for a refresh: read the file
    // and walk it into plain marks (views into the file, no copy of each).
    return measure(
        args,
        [](const std::string& path) -> std::size_t {
            auto marks = ChromiumImporter::readPlainFile(path, Mark::Source::Chrome);
            return marks ? marks->size() : 0;
        },
        true);
}

int safari(const BenchArgs& args) {
    return measure(
        args,
        [](const std::string& path) {
            Count count;
            SafariImporter::readSafariBookmarks(path, count.completion());
            return count.wait();
        },
        true);
}

int firefox(const BenchArgs& args) {
    return measure(
        args,
        [](const std::string& path) {
            Count count;
            FirefoxImporter importer(path);
            importer.getBookmarks(count.completion());
            return count.wait();
        },
        false);
}

int cloudTabs(const BenchArgs& args) {
    return measure(
        args,
        [](const std::string& path) {
            Count count;
            iCloudTabsImporter importer;
            importer.importDatabase(path, count.completion());
            return count.wait();
        },
        false);
}

int hook(const BenchArgs& args) {
    // The answer is read from FILE in place of running the script.
    return measure(
        args,
        [](const std::string& path) -> std::size_t {
            auto answer = FileManager::readData(path);
            return answer ? HookImporter::marksFromAnswer(*answer).size() : 0;
        },
        false);
}

BenchRegistration chromeCommand("import-chrome", "FILE [--runs N]", chrome);
BenchRegistration safariCommand("import-safari", "FILE [--runs N]", safari);
BenchRegistration firefoxCommand("import-firefox", "FILE [--runs N]", firefox);
BenchRegistration cloudTabsCommand("import-cloudtabs", "FILE [--runs N]", cloudTabs);
BenchRegistration hookCommand("import-hook", "FILE (a canned answer) [--runs N]", hook);

} // namespace
