// qm-bench refresh: what a refresh costs the main thread when N marks are
// delivered from a thread of the global pool, as the browser importers do.
#include "BenchCommand.h"
#include "MarkGenerator.h"

#include "collection/importers/BookmarksImporter.h"
#include "collection/index/Bookmarks.h"
#include "platform/files/UserDefaults.h"
#include "platform/runtime/Dispatch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <chrono>
#include <ctime>
#include <random>

namespace {

using Mark = Bookmarks::Mark;
using Source = Mark::Source;
using Clock = std::chrono::steady_clock;

// Delivers a copy of its marks, made on a thread of the global pool as a
// parser would make them there.
class PoolImporter : public BookmarksImporter {
public:
    explicit PoolImporter(const std::vector<Mark>& marks) : marks(marks) {}
    void getBookmarks(Completion completion) override {
        Dispatch::global([&marks = marks, completion] { completion(marks); });
    }
    const std::vector<Mark>& marks;
};

class BenchIndex : public Bookmarks {
public:
    std::vector<Mark> marks;

protected:
    std::shared_ptr<BookmarksImporter> makeCustomImporter() override {
        return std::make_shared<PoolImporter>(marks);
    }
};

double mainThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

int run(const BenchArgs& args) {
    const auto n = static_cast<std::size_t>(std::stoul(benchOption(args, "--marks", "100000")));
    const int rounds = std::stoi(benchOption(args, "--rounds", "7"));
    std::mt19937 rng(static_cast<std::uint32_t>(std::stoul(benchOption(args, "--seed", "1"))));
    UserDefaults::setStandard(std::make_shared<UserDefaults>("")); // in memory

    auto index = std::make_unique<BenchIndex>();
    index->marks = generateMarks(n, rng);

    // The longest the main loop went without turning: what a user would feel.
    QElapsedTimer sinceTick;
    double longestStall = 0;
    bool measuring = false;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        if (measuring)
            longestStall =
                std::max(longestStall, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
        sinceTick.restart();
    });
    heartbeat.start(1);

    std::vector<double> mainMs, wallMs, stallMs;
    for (int round = 0; round < rounds; ++round) {
        bool done = false;
        longestStall = 0;
        sinceTick.restart();
        measuring = true;
        const double cpuStart = mainThreadCpuMs();
        const auto start = Clock::now();
        index->refresh([&](bool) { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const double cpu = mainThreadCpuMs() - cpuStart;
        measuring = false;
        // The first round starts from an empty index; the others also empty a full one.
        if (round == 0 && rounds > 1)
            continue;
        mainMs.push_back(cpu);
        wallMs.push_back(millisecondsSince(start));
        stallMs.push_back(longestStall);
    }

    printFigure("marks", static_cast<double>(index->markCount()), "marks");
    printFigure("refresh_main_cpu_ms_median", median(mainMs), "ms");
    printFigure("refresh_main_stall_ms_median", median(stallMs), "ms");
    printFigure("refresh_wall_ms_median", median(wallMs), "ms");
    return 0;
}

BenchRegistration registration("refresh", "--marks N [--rounds R] [--seed S]", run);

} // namespace
