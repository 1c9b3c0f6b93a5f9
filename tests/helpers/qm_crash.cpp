// Starts the crash report client with the modules named on the command line
// ("usage", "crashes"), takes every free descriptor when "exhaust" is named,
// then dies of the signal named last ("segv", "abort").
#include "platform/runtime/Analytics.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <vector>

namespace {

// Deep enough that the backtrace has frames of its own to show.
[[gnu::noinline]] void fault(volatile int* where) {
    *where = 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<Analytics::Module> modules;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string name = argv[i];
        if (name == "usage")
            modules.push_back(Analytics::Module::UsageAnalytics);
        else if (name == "crashes")
            modules.push_back(Analytics::Module::CrashReporting);
    }
    Analytics::start("00000000-0000-0000-0000-000000000000", modules);
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]) == "exhaust")
            while (open("/dev/null", O_RDONLY) >= 0) {
            }
    const std::string how = argc > 1 ? argv[argc - 1] : "segv";
    if (how == "abort")
        std::abort();
    fault(nullptr);
    return 0;
}
