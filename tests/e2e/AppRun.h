#pragma once

#include "e2e/AppHome.h"

#include <QProcess>

#include <chrono>
#include <memory>

// One run of the real program in a prepared home on a display.
class AppRun {
public:
    AppRun(const AppHome& runHome, const QString& display, const QStringList& arguments = {});
    ~AppRun();
    AppRun(const AppRun&) = delete;
    AppRun& operator=(const AppRun&) = delete;

    bool isRunning() const;
    // Kills the program at once (SIGKILL), as a crash would end it.
    void kill();
    // Waits for the process to end; its exit code, or -1 when it did not end
    // (or crashed) in time.
    int waitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // True once the program serves its single-instance socket.
    bool waitUntilServing(std::chrono::milliseconds timeout = std::chrono::seconds(15)) const;
    std::string errors() const;

    static QString program();

private:
    const AppHome& home;
    std::unique_ptr<QProcess> process;
};
