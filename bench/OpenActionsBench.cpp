// Cost of one open from the search window (use count and recent opens written
// through to the settings file) with many stored use counts, and of asking
// which application opens a URL (done for every remembered-URL row).
#include "BenchCommand.h"

#include "interface/search/JumpWindowController.h"
#include "platform/desktop/Workspace.h"
#include "platform/files/UserDefaults.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int run(const BenchArgs& args) {
    const int counts = std::stoi(benchOption(args, "--counts", "20000"));
    const int opens = std::stoi(benchOption(args, "--opens", "50"));

    // A settings file of its own, never the user's.
    std::string folder = (std::filesystem::temp_directory_path() / "qm-bench-XXXXXX").string();
    if (!mkdtemp(folder.data()))
        return 1;
    auto defaults = std::make_shared<UserDefaults>(folder + "/settings.plist");
    UserDefaults::setStandard(defaults);
    Value::Dictionary seeded;
    for (int i = 0; i < counts; ++i)
        seeded["useCount-https://site" + std::to_string(i) + ".example/page"] = Value(i % 50);
    defaults->setValues(seeded);

    JumpWindowController controller;
    controller.window();
    std::vector<double> samples;
    for (int i = 0; i < opens; ++i) {
        Mark mark;
        mark.title = "Site " + std::to_string(i % 15);
        mark.url = "https://site" + std::to_string(i % 15) + ".example/page";
        controller.marks = {mark};
        controller.reloadData();
        auto start = Clock::now();
        controller.openSelectedMark();
        samples.push_back(millisecondsSince(start));
    }
    printFigure("open.stored_use_counts", counts, "keys");
    printFigure("open.median", median(samples), "ms");
    printFigure("open.p95", percentile(samples, 95), "ms");

    // The application for a URL, from the desktop's own files.
    std::vector<double> lookups;
    for (int i = 0; i < 200; ++i) {
        auto start = Clock::now();
        Workspace::shared().urlForApplicationToOpenURL("https://example.com/" + std::to_string(i));
        lookups.push_back(millisecondsSince(start) * 1000.0);
    }
    printFigure("application_for_url.median", median(lookups), "us");
    printFigure("application_for_url.p95", percentile(lookups, 95), "us");

    std::filesystem::remove_all(folder);
    return 0;
}

BenchRegistration registration("open-actions", "[--counts N] [--opens N]", run);

} // namespace
