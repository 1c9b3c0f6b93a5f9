// qm-bench prefs: how long the preferences window takes from the menu's
// action to a window laid out and painted. prefs_open_ms is the first open of
// a process (which also loads styles and fonts), measured in --runs new
// processes; the reopen figures are fresh windows opened one after another.
#include "BenchCommand.h"

#include "interface/prefs/PrefsWindowController.h"
#include "platform/files/UserDefaults.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double openOnce() {
    const auto start = Clock::now();
    auto controller = std::make_unique<PrefsWindowController>();
    controller->showWindow();
    controller->window()->repaint();
    const double elapsed = millisecondsSince(start);
    controller->close();
    controller.reset();
    QCoreApplication::processEvents();
    return elapsed;
}

// The first open in each of runs new processes (this program again, with --once).
std::vector<double> firstOpens(int runs) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"prefs", "--once"});
        child.waitForFinished(60000);
        const QString out = QString::fromUtf8(child.readAllStandardOutput());
        const QStringList words = out.split(' ');
        if (words.size() >= 2 && words[0] == "prefs_open_ms")
            samples.push_back(words[1].toDouble());
    }
    return samples;
}

int run(const BenchArgs& args) {
    const int opens = std::stoi(benchOption(args, "--opens", "30"));
    const int runs = std::stoi(benchOption(args, "--runs", "15"));
    QTemporaryDir home;
    usePrivateHome(home.path().toStdString());
    UserDefaults::standard().setString("kShowShortcut", "Ctrl+Alt+Space");
    UserDefaults::standard().setString("kShowShortcutMemory", "Ctrl+Alt+M");

    const double first = openOnce();
    if (benchFlag(args, "--once")) {
        printFigure("prefs_open_ms", first, "ms");
        return 0;
    }
    const std::vector<double> firsts = firstOpens(runs);
    printFigure("prefs_open_ms", median(firsts), "ms");
    printFigure("prefs_open_p99_ms", percentile(firsts, 99), "ms");
    printFigure("prefs_open_max_ms", percentile(firsts, 100), "ms");
    std::vector<double> samples;
    for (int i = 0; i < opens; ++i)
        samples.push_back(openOnce());
    printFigure("prefs_reopen_p50_ms", median(samples), "ms");
    printFigure("prefs_reopen_p99_ms", percentile(samples, 99), "ms");
    printFigure("prefs_reopen_max_ms", percentile(samples, 100), "ms");
    return 0;
}

BenchRegistration registration("prefs", "[--runs N] [--opens N]  opening the preferences window",
                               run);

} // namespace
