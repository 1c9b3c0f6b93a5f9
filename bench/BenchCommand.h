#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// A subcommand of qm-bench. Each command file registers itself with a static
// BenchRegistration and prints one "name value unit" line per figure.
using BenchArgs = std::vector<std::string>;
using BenchRun = int (*)(const BenchArgs& args);

struct BenchRegistration {
    BenchRegistration(const char* name, const char* usage, BenchRun run);
};

void printFigure(const std::string& name, double value, const std::string& unit);
// The value after --flag, or fallback when the flag is absent.
std::string benchOption(const BenchArgs& args, const std::string& flag,
                        const std::string& fallback);
bool benchFlag(const BenchArgs& args, const std::string& flag);
// Median and the given percentile (0..100) of samples.
double median(std::vector<double> samples);
double percentile(std::vector<double> samples, double p);
// Milliseconds on the steady clock since start.
double millisecondsSince(std::chrono::steady_clock::time_point start);
// Points HOME and the XDG folders at new folders inside folder and makes a
// fresh standard settings store there, so figures never touch the user's files.
void usePrivateHome(const std::string& folder);
// Resident memory of this process in MB.
double residentMegabytes();
// CPU seconds this process has used, all its threads together.
double processCpuSeconds();
// Runs the event loop, idle between events, for the given time.
void runEventLoop(double seconds);
// Runs the event loop until done() holds: for deliveries that come on the
// pool or the main queue.
void runEventLoopUntil(const std::function<bool()>& done);
// Waits for the work already on the global pool (a refresh frees what it
// replaced there), then hands what was freed back to the system, as the
// program does after each refresh, so that what runs next fills fresh memory.
void returnFreedMemory();
// The CPU the process used while it ran its event loop for the given time,
// in percent of one core.
double cpuPercentOver(double seconds);
