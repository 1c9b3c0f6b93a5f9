// qm-bench settings-write: one change to the settings store as its file grows.
// Every change re-reads the file under its lock and writes it whole, so the
// figures are per store size (--keys, default 100 1000 10000).
#include "BenchCommand.h"

#include "platform/files/UserDefaults.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

namespace {

int run(const BenchArgs& args) {
    int rounds = std::stoi(benchOption(args, "--rounds", "200"));
    std::istringstream sizes(benchOption(args, "--keys", "100,1000,10000"));
    char tmpl[] = "/tmp/qm-bench-settings-XXXXXX";
    std::string root = mkdtemp(tmpl);
    for (std::string size; std::getline(sizes, size, ',');) {
        int keys = std::stoi(size);
        std::string path = root + "/settings-" + size + ".plist";
        UserDefaults settings(path);
        Value::Dictionary initial;
        for (int i = 0; i < keys; ++i)
            initial["useCount-https://example.org/page/" + std::to_string(i)] = Value(i);
        settings.setValues(initial);
        std::vector<double> writes;
        for (int i = 0; i < rounds; ++i) {
            auto start = std::chrono::steady_clock::now();
            settings.setInteger("useCount-https://example.org/page/" + std::to_string(i % keys), i);
            writes.push_back(millisecondsSince(start));
        }
        std::string prefix = "settings.write_" + size + "_keys_";
        printFigure(prefix + "p50", median(writes), "ms");
        printFigure(prefix + "p99", percentile(writes, 99), "ms");
        printFigure(prefix + "max", percentile(writes, 100), "ms");
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}

BenchRegistration registration("settings-write", "[--keys N,N,...] [--rounds N]", run);

} // namespace
