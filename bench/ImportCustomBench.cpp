// qm-bench import-custom: the time to read a custom bookmarks file into marks,
// up to the importer's delivery (which comes on the pool).
#include "BenchCommand.h"

#include "collection/importers/CustomImporter.h"
#include "platform/files/UserDefaults.h"

#include <atomic>
#include <chrono>
#include <cstdio>

namespace {

// Each run builds a fresh CustomImporter and fresh flags, so no state carries from one run to the
// next.
int run(const BenchArgs& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: qm-bench import-custom FILE [--runs N]\n");
        return 2;
    }
    // These settings are made standard before any importer exists, so every CustomImporter below
    // reads FILE through customFilePath.
    auto defaults = std::make_shared<UserDefaults>("");
    defaults->setString("customFilePath", args[0]);
    UserDefaults::setStandard(defaults);

    const int runs = std::stoi(benchOption(args, "--runs", "7"));
    std::vector<double> samples;
    std::size_t marks = 0;
    for (int run = 0; run < runs; ++run) {
        CustomImporter importer;
        std::atomic<std::size_t> count{0};
        std::atomic<bool> delivered{false};
        // The clock covers the call up to the delivery, which comes on the pool, so the event loop
        // is spun until the completion has set delivered.
        auto start = std::chrono::steady_clock::now();
        importer.getBookmarks([&](std::optional<BookmarksImporter::Marks> result) {
            count = result ? result->size() : 0;
            delivered = true;
        });
        runEventLoopUntil([&] { return delivered.load(); });
        samples.push_back(millisecondsSince(start));
        // Only the last run's count is kept for the printed figure.
        marks = count;
    }
    printFigure("marks", static_cast<double>(marks), "marks");
    if (marks == 0) {
        // Nothing was read: no figure here measures an import.
        std::fprintf(stderr, "%s gave no marks\n", args[0].c_str());
        return 1;
    }
    printFigure("import_ms", median(samples), "ms");
    printFigure("import_ms_p99", percentile(samples, 99), "ms");
    printFigure("import_ms_max", percentile(samples, 100), "ms");
    return 0;
}

// Listed under import-custom; the usage string is shown with the command's name.
BenchRegistration registration("import-custom", "FILE [--runs N]", run);

} // namespace
