/*
 * Runs the built program as a child process in an AppHome's environment on a given X display. A
 * test can then wait either until the program serves its socket in the runtime folder or until it
 * exits. Standard output is discarded and standard error is kept for errors(). The destructor
 * kills a process that is still running. The run holds the AppHome by reference, so that home must
 * outlive it.
 */
#include "e2e/AppRun.h"

#include "support/TestSupport.h"

#include <filesystem>

namespace fs = std::filesystem;

AppRun::AppRun(const AppHome& runHome, const QString& display, const QStringList& arguments)
    : home(runHome), process(std::make_unique<QProcess>()) {
    process->setProcessEnvironment(runHome.environment(display));
    process->setStandardOutputFile(QProcess::nullDevice());
    process->start(program(), arguments);
    // The result is not checked; a start that failed shows up as isRunning() being false.
    process->waitForStarted();
}

AppRun::~AppRun() {
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
    }
}

QString AppRun::program() {
    return QStringLiteral(QM_BINARY_DIR "/quillmote");
}

void AppRun::kill() {
    process->kill();
    process->waitForFinished(5000);
}

bool AppRun::isRunning() const {
    return process->state() != QProcess::NotRunning;
}

int AppRun::waitForExit(std::chrono::milliseconds timeout) {
    TestSupport::runUntil([&] { return !isRunning(); }, timeout);
    // A crash counts as -1 even when the process has ended, since its exit code is not meaningful
    // then.
    if (isRunning() || process->exitStatus() != QProcess::NormalExit)
        return -1;
    return process->exitCode();
}

bool AppRun::waitUntilServing(std::chrono::milliseconds timeout) const {
    return TestSupport::runUntil(
               [&] {
                   std::error_code ec;
                   // Uses the error_code overloads, so a missing runtime folder yields no entries
                   // instead of throwing.
                   for (const auto& entry : fs::directory_iterator(home.runtime, ec))
                       if (entry.path().extension() == ".socket" && entry.is_socket(ec))
                           return true;
                   // Ends the wait early once the process has died; the isRunning() below turns
                   // that into false.
                   return !isRunning();
               },
               timeout) &&
           isRunning();
}

std::string AppRun::errors() const {
    // Returns only the error output that arrived since the last call, because QProcess consumes
    // what it reads.
    return process->readAllStandardError().toStdString();
}
