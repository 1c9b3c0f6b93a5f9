#pragma once

#include <string>
#include <string_view>
#include <vector>

// The usage and crash report client. Nothing leaves the machine: usage
// analytics records nothing, and crash reporting writes a local report (the
// signal, a backtrace and the version) under
// $XDG_STATE_HOME/Quillmote/crashes/ when the process dies of a fatal signal.
class Analytics {
public:
    enum class Module { UsageAnalytics, CrashReporting };

    // Starts the client with the service's app secret and the modules to
    // run. The secret is neither kept nor written anywhere. Starting again
    // changes nothing.
    static void start(std::string_view appSecret, const std::vector<Module>& modules);
    static bool isStarted();
    static bool isCrashReportingEnabled();

    // Where crash reports are written.
    static std::string crashDirectory();
};
