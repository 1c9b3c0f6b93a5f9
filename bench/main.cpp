// qm-bench: prints speed figures of Quillmote, one "name value unit" line each.
#include "BenchCommand.h"

#include "platform/files/UserDefaults.h"
#include "platform/runtime/FreedMemory.h"

#include <QApplication>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {
// A command's usage text and the function that runs it.
struct Command {
    const char* usage;
    BenchRun run;
};
std::map<std::string, Command>& commands() {
    // A function-local static is built on first use, so registrations from other files' static
    // initialisers always find it constructed.
    static std::map<std::string, Command> all;
    return all;
}
} // namespace

BenchRegistration::BenchRegistration(const char* name, const char* usage, BenchRun run) {
    // A name registered twice keeps the later command.
    commands()[name] = Command{usage, run};
}

void printFigure(const std::string& name, double value, const std::string& unit) {
    std::printf("%s %.3f %s\n", name.c_str(), value, unit.c_str());
    // Each figure is flushed at once, so a parent reading this process's output gets every line
    // already printed even if the process stops later.
    std::fflush(stdout);
}

std::string benchOption(const BenchArgs& args, const std::string& flag,
                        const std::string& fallback) {
    // i + 1 < size skips a flag given last. For example, {"--runs", "5"} gives "5", while
    // {"--runs"} gives the fallback.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (args[i] == flag)
            return args[i + 1];
    return fallback;
}

bool benchFlag(const BenchArgs& args, const std::string& flag) {
    return std::find(args.begin(), args.end(), flag) != args.end();
}

double percentile(std::vector<double> samples, double p) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    // Nearest rank: with 105 samples, p = 99 gives ceil(103.95) = 104, which is the 104th
    // smallest. p = 100 gives the maximum, and p = 0 is clamped to the minimum.
    auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * samples.size()));
    return samples[std::clamp<std::size_t>(rank, 1, samples.size()) - 1];
}

void usePrivateHome(const std::string& folder) {
    for (const char* sub : {"config", "data"})
        std::filesystem::create_directories(folder + "/" + sub);
    // The environment is set before standardPath() is read, so the new settings object resolves
    // inside the private home.
    setenv("HOME", folder.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (folder + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (folder + "/data").c_str(), 1);
    UserDefaults::setStandard(std::make_shared<UserDefaults>(UserDefaults::standardPath()));
}

double median(std::vector<double> samples) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    std::size_t n = samples.size();
    // An even count averages the two middle values: {1, 2, 3, 4} gives 2.5.
    return n % 2 ? samples[n / 2] : (samples[n / 2 - 1] + samples[n / 2]) / 2;
}

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    // statm's second field is resident pages. If the file cannot be read, resident stays 0 and 0
    // MB is reported.
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

double processCpuSeconds() {
    timespec now{};
    // Process CPU time counts all threads, not only the main one.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void runEventLoop(double seconds) {
    QEventLoop loop;
    // The time is truncated to whole milliseconds.
    QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

void runEventLoopUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void returnFreedMemory() {
    // Work still running on the global pool finishes before memory is handed back.
    QThreadPool::globalInstance()->waitForDone();
    static std::atomic<bool> given;
    // given is static so the capture-free lambdas can reach it, and it is reset for each call.
    given = false;
    FreedMemory::returnToSystem([] { given = true; });
    runEventLoopUntil([] { return given.load(); });
}

double cpuPercentOver(double seconds) {
    const double cpuBefore = processCpuSeconds();
    const auto wallBefore = std::chrono::steady_clock::now();
    runEventLoop(seconds);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    // CPU time over wall time can exceed 100 when several threads run. For example, 1.5 CPU
    // seconds over 1 wall second gives 150.
    return 100 * (processCpuSeconds() - cpuBefore) / wall;
}

int main(int argc, char* argv[]) {
    // Without a known command, the usage is printed with commands in name order (std::map) and the
    // exit status is 2.
    if (argc < 2 || !commands().count(argv[1])) {
        std::fprintf(stderr, "usage: qm-bench COMMAND [options]\ncommands:\n");
        for (const auto& [name, command] : commands())
            std::fprintf(stderr, "  %s %s\n", name.c_str(), command.usage);
        return 2;
    }
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, so it never takes or alters the bench's options.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    BenchArgs args(argv + 2, argv + argc);
    // The command's return value becomes the process exit status.
    return commands()[argv[1]].run(args);
}
