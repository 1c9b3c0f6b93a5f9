// qm-bench import-custom: the time to read a custom bookmarks file into marks.
#include "BenchCommand.h"

#include "collection/importers/CustomImporter.h"
#include "platform/files/UserDefaults.h"

#include <chrono>
#include <cstdio>

namespace {

int run(const BenchArgs& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: qm-bench import-custom FILE\n");
        return 2;
    }
    auto defaults = std::make_shared<UserDefaults>("");
    defaults->setString("customFilePath", args[0]);
    UserDefaults::setStandard(defaults);

    std::vector<double> samples;
    std::size_t marks = 0;
    for (int run = 0; run < 5; ++run) {
        CustomImporter importer;
        auto start = std::chrono::steady_clock::now();
        importer.getBookmarks([&](std::optional<BookmarksImporter::Marks> delivered) {
            marks = delivered ? delivered->size() : 0;
        });
        samples.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count());
    }
    printFigure("marks", static_cast<double>(marks), "marks");
    printFigure("import_ms", median(samples), "ms");
    return 0;
}

BenchRegistration registration("import-custom", "FILE", run);

} // namespace
