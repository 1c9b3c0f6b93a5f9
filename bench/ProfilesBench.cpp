// qm-bench profiles: the browser profiles found for the current HOME and
// settings, one "profile SOURCE PATH" line each (PATH is the profile's
// folder), then "profiles N" and, after a real refresh with the current
// settings, "marks N".
#include "BenchCommand.h"

#include "collection/index/Bookmarks.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int run(const BenchArgs&) {
    Bookmarks& index = Bookmarks::shared();
    struct List {
        const char* source;
        const std::vector<std::string>& files;
        int depth; // components from the profile's folder to its bookmarks
    } lists[] = {{"Chrome", index.profilePaths(Mark::Source::Chrome), 1},
                 {"Edge", index.profilePaths(Mark::Source::Edge), 1},
                 {"Brave", index.profilePaths(Mark::Source::Brave), 1},
                 {"Firefox", index.profilePaths(Mark::Source::Firefox), 2}};
    std::size_t profiles = 0;
    for (const auto& list : lists)
        for (const std::string& file : list.files) {
            std::filesystem::path folder(file);
            for (int i = 0; i < list.depth; ++i)
                folder = folder.parent_path();
            std::printf("profile %s %s\n", list.source, folder.string().c_str());
            ++profiles;
        }
    std::printf("profiles %zu\n", profiles);
    std::fflush(stdout);

    bool done = false;
    index.refresh([&](bool) { done = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!done && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 100);
    std::printf("marks %zu\n", index.markCount());
    return done ? 0 : 1;
}

BenchRegistration registration("profiles", "(for the current HOME and settings)", run);

} // namespace
