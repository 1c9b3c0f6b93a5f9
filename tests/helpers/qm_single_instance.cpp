// Claims the single instance with its own arguments, as the program does.
// Forwarded: prints "forwarded" and exits 0. Failed: prints the reason on
// standard error and exits 1. Running: prints "running", then serves, printing
// each client's arguments as "arg <text>" lines closed by an "end" line.
#include "platform/desktop/SingleInstance.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    SingleInstance instance;
    std::string error;
    switch (instance.claim(arguments, std::chrono::seconds(3), &error)) {
    case SingleInstance::Claim::Forwarded:
        std::puts("forwarded");
        return 0;
    case SingleInstance::Claim::Failed:
        std::fprintf(stderr, "failed: %s\n", error.c_str());
        return 1;
    case SingleInstance::Claim::Running:
        break;
    }
    QCoreApplication app(argc, argv);
    instance.serve([](const std::vector<std::string>& received) {
        for (const std::string& argument : received)
            std::printf("arg %s\n", argument.c_str());
        std::puts("end");
        std::fflush(stdout);
    });
    std::puts("running");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
