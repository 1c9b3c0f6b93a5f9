// qm-bench prefs: how long the preferences window takes from the menu's
// action to a window laid out and painted. prefs_open_ms is the first open of
// a process, measured in --runs new processes that have shown a menu first,
// as the running application has; prefs_cold_open_ms also counts Qt's first
// widget of the process (styles, fonts, window system). The reopen figures
// are fresh windows opened one after another in one process.
#include "BenchCommand.h"

#include "interface/prefs/PrefsWindowController.h"
#include "platform/files/UserDefaults.h"

#include <QCoreApplication>
#include <QMenu>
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

// The first open in each of runs new processes (this program again, with
// --once, and --cold when Qt has shown no widget before).
std::vector<double> firstOpens(int runs, bool cold) {
    std::vector<double> samples;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList arguments = {"prefs", "--once"};
        if (cold)
            arguments << "--cold";
        child.start(QCoreApplication::applicationFilePath(), arguments);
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

    if (benchFlag(args, "--once")) {
        // The running application has shown its tray menu before the
        // preferences can be asked for: Qt's styles, fonts and window system
        // connection are loaded by then.
        if (!benchFlag(args, "--cold")) {
            QMenu menu;
            menu.addAction("Preferences…");
            menu.show();
            menu.repaint();
            menu.hide();
        }
        printFigure("prefs_open_ms", openOnce(), "ms");
        return 0;
    }
    for (const bool cold : {false, true}) {
        const std::vector<double> firsts = firstOpens(runs, cold);
        const std::string name = cold ? "prefs_cold_open" : "prefs_open";
        printFigure(name + "_ms", median(firsts), "ms");
        printFigure(name + "_p99_ms", percentile(firsts, 99), "ms");
        printFigure(name + "_max_ms", percentile(firsts, 100), "ms");
    }
    openOnce();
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
