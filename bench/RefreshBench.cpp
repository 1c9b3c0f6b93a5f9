// qm-bench refresh: what a refresh costs the main thread when N marks of one
// profile are delivered from a thread of the global pool, as the Chromium
// importer does, next to one insert of the same batch into an empty index.
// One mark differs at each round, so that every refresh builds its index.
// qm-bench refresh-files FILE: refreshes of a Chrome profile holding FILE,
// unchanged and with the file replaced (as Chrome saves it) before each.
#include "BenchCommand.h"
#include "MarkGenerator.h"

#include "collection/importers/BookmarksImporter.h"
#include "collection/index/Bookmarks.h"
#include "collection/index/MarkIndex.h"
#include "platform/files/UserDefaults.h"
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/FreedMemory.h"

// After the index: Qt's keywords are macros.
#include "StallMeter.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <optional>
#include <random>
#include <thread>
#include <unistd.h>

namespace {

using Source = Mark::Source;
using Clock = std::chrono::steady_clock;

// The marks of one Chrome profile as plain marks, views into the marks' own
// text, with no copy of each.
PlainMarks plainMarksOf(const std::vector<Mark>& marks) {
    PlainMarks plain;
    plain.source = Source::Chrome;
    plain.items.reserve(marks.size());
    for (const Mark& mark : marks)
        plain.items.push_back({mark.title, mark.url});
    return plain;
}

// Delivers its marks on a thread of the global pool as the Chromium
// importer does: as plain marks, views into text that the reading made (here
// the marks' own), with no copy of each.
class PoolImporter : public BookmarksImporter {
public:
    explicit PoolImporter(const std::vector<Mark>& delivered) : marks(delivered) {}
    void getBookmarks(Completion completion) override {
        Dispatch::global([&marks = marks, completion] { completion(marks); });
    }
    bool givesPlainMarks() const override { return true; }
    void getPlainBookmarks(PlainCompletion completion) override {
        Dispatch::global([&marks = marks, completion] { completion(plainMarksOf(marks)); });
    }
    const std::vector<Mark>& marks;
};

// An index with the importers of the program.
class FileIndex : public Bookmarks {};

class BenchIndex : public Bookmarks {
public:
    BenchIndex()
        : Bookmarks(
              SourceTable::standard().withImporter(Source::Custom, [this](const std::string&) {
                  return std::make_shared<PoolImporter>(marks);
              })) {}
    std::vector<Mark> marks;
};

double mainThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void printSpread(const std::string& name, const std::vector<double>& samples) {
    printFigure(name + "_median", median(samples), "ms");
    printFigure(name + "_p99", percentile(samples, 99), "ms");
    printFigure(name + "_max", percentile(samples, 100), "ms");
}

// Runs refreshes of index, before each of them calling prepare(round), and
// gives the main thread's CPU time, the longest stall of the main loop and
// the wall time of each (the first round, from an empty index, is left out
// when there are others). Stalls are metered by a timer that fires every
// millisecond, whose own cost would count as the refresh's: the CPU time is
// measured in rounds without it.
struct Rounds {
    std::vector<double> mainMs, wallMs, stallMs, stallBusyMs;
};
Rounds refreshRounds(Bookmarks& index, int rounds, const std::function<void(int)>& prepare,
                     bool meterStalls) {
    // The longest the main loop went without turning: what a user would feel.
    std::optional<StallMeter> meter;
    if (meterStalls)
        meter.emplace();

    Rounds out;
    for (int round = 0; round < rounds; ++round) {
        prepare(round);
        bool done = false;
        if (meter)
            meter->start();
        const double cpuStart = mainThreadCpuMs();
        const auto start = Clock::now();
        index.refresh([&](bool) { done = true; });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        const double cpu = mainThreadCpuMs() - cpuStart;
        const double wall = millisecondsSince(start);
        const StallMeter::Stall stall = meter ? meter->stop() : StallMeter::Stall{};
        if (round == 0 && rounds > 1)
            continue;
        out.mainMs.push_back(cpu);
        out.wallMs.push_back(wall);
        out.stallMs.push_back(stall.wallMs);
        out.stallBusyMs.push_back(stall.busyMs);
    }
    return out;
}

int run(const BenchArgs& args) {
    const auto n = static_cast<std::size_t>(std::stoul(benchOption(args, "--marks", "100000")));
    const int rounds = std::stoi(benchOption(args, "--rounds", "7"));
    std::mt19937 rng(static_cast<std::uint32_t>(std::stoul(benchOption(args, "--seed", "1"))));
    // As the program does at its start: large blocks get pages of their own,
    // given back when freed. Without it the inserts below would reuse the
    // pages that earlier rounds freed on this thread, which the program's
    // refreshes never find (the last one's freed memory went back).
    FreedMemory::returnPromptly();
    UserDefaults::setStandard(std::make_shared<UserDefaults>("")); // in memory

    auto index = std::make_unique<BenchIndex>();
    index->marks = generateMarks(n, rng);
    // The marks of one profile's file, as one importer reads them.
    for (Mark& mark : index->marks)
        mark.source = Source::Chrome;
    const std::string firstTitle = index->marks.empty() ? "" : index->marks[0].title;
    int changes = 0;
    auto change = [&] {
        if (!index->marks.empty())
            index->marks[0].title = firstTitle + " " + std::to_string(++changes);
    };

    // One insert of the same batch into an empty index, on this thread:
    // preparing the marks, delivered as the refresh gets them, and taking
    // them in. It starts as every refresh does: after the last one's freed
    // pages went back to the system. Beside it, the same insert right after
    // another, reusing the pages that one freed here, and one insert of the
    // marks as Mark values (as other importers deliver them), which also
    // frees those. The inserts run between the refreshes, one of each before
    // every refresh measured, so that both meet the machine as it is then.
    auto timedInsert = [](PlainMarks plain) {
        const auto start = Clock::now();
        MarkIndex whole;
        whole.insert(std::make_shared<const MarkIndex::Batch>(std::move(plain)));
        return millisecondsSince(start);
    };
    std::vector<double> insertMs, warmInsertMs, insertMarksMs;
    auto inserts = [&] {
        PlainMarks plain = plainMarksOf(index->marks);
        returnFreedMemory();
        insertMs.push_back(timedInsert(std::move(plain)));
        warmInsertMs.push_back(timedInsert(plainMarksOf(index->marks)));
        std::vector<Mark> copy = index->marks;
        const auto start = Clock::now();
        MarkIndex whole;
        whole.insert(std::move(copy));
        insertMarksMs.push_back(millisecondsSince(start));
        returnFreedMemory();
    };
    auto beforeRefresh = [&](int round) {
        if (round > 0 || rounds == 1)
            inserts();
        change();
    };
    Rounds measured = refreshRounds(*index, rounds, beforeRefresh, false);
    Rounds metered = refreshRounds(
        *index, rounds, [&](int) { change(); }, true);
    measured.stallMs = metered.stallMs;
    measured.stallBusyMs = metered.stallBusyMs;

    printFigure("marks", static_cast<double>(index->markCount()), "marks");
    printSpread("refresh_main_cpu_ms", measured.mainMs);
    printSpread("refresh_main_stall_ms", measured.stallMs);
    // The main thread's own CPU time within its longest stall: the rest of a
    // stall is waiting for a core (or for a lock of the kernel's).
    printSpread("refresh_main_stall_busy_ms", measured.stallBusyMs);
    printSpread("refresh_wall_ms", measured.wallMs);
    printSpread("one_insert_ms", insertMs);
    printSpread("one_insert_warm_ms", warmInsertMs);
    printSpread("one_insert_from_marks_ms", insertMarksMs);
    printFigure("wall_over_insert", median(measured.wallMs) / median(insertMs), "x");
    printFigure("wall_over_warm_insert", median(measured.wallMs) / median(warmInsertMs), "x");
    return index->markCount() > 0 ? 0 : 1;
}

int files(const BenchArgs& args) {
    if (args.empty() || args[0].rfind("--", 0) == 0) {
        std::fprintf(stderr, "a Chrome bookmarks FILE is needed\n");
        return 2;
    }
    const std::string source = args[0];
    const int rounds = std::stoi(benchOption(args, "--rounds", "7"));
    char folderTemplate[] = "/tmp/qm-bench-refresh-XXXXXX";
    if (!mkdtemp(folderTemplate))
        return 1;
    const std::string folder = folderTemplate;
    usePrivateHome(folder);
    UserDefaults::standard().setBool("showChrome", true);
    const std::string profile = folder + "/config/google-chrome/Default";
    std::filesystem::create_directories(profile);
    const std::string file = profile + "/Bookmarks";
    std::filesystem::copy_file(source, file);
    // Chrome saves by writing a new file and renaming it over the old one.
    auto replace = [&] {
        std::filesystem::copy_file(source, file + ".tmp");
        std::filesystem::rename(file + ".tmp", file);
    };
    // A file is taken as unchanged only once its last change is a moment old.
    auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(1100)); };

    auto index = std::make_unique<FileIndex>();
    settle();
    Rounds unchanged = refreshRounds(
        *index, rounds, [](int) {}, false);
    const auto marks = index->markCount();
    Rounds changed = refreshRounds(
        *index, rounds,
        [&](int) {
            replace();
            settle();
        },
        false);

    printFigure("marks", static_cast<double>(marks), "marks");
    printSpread("unchanged_refresh_wall_ms", unchanged.wallMs);
    printSpread("unchanged_refresh_main_cpu_ms", unchanged.mainMs);
    printSpread("changed_refresh_wall_ms", changed.wallMs);
    printSpread("changed_refresh_main_cpu_ms", changed.mainMs);
    printFigure("unchanged_over_changed", median(unchanged.wallMs) / median(changed.wallMs), "x");
    std::filesystem::remove_all(folder);
    return marks > 0 && index->markCount() == marks ? 0 : 1;
}

BenchRegistration registration("refresh", "--marks N [--rounds R] [--seed S]", run);
BenchRegistration filesRegistration("refresh-files", "FILE [--rounds R]", files);

} // namespace
