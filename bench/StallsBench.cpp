// qm-bench stalls [--rounds R] [--only NAME]: the longest the main thread goes
// without turning while the real clipboard watcher and clipboard memory meet
// hostile clipboard contents. It needs X11 and never touches the desktop's
// clipboard: it runs itself again under a private Xvfb.
// Each measurement NAME prints NAME_stall_ms (the longest over its rounds) and
// NAME_stall_p50_ms / NAME_stall_p99_ms over the rounds, and NAME_busy_ms and
// NAME_busy_p50_ms: the main thread's own CPU time within its longest gap,
// which the machine's load does not inflate; copy_100mb also
// prints copy_100mb_peak_rss_mb (the process's peak resident memory), and
// idle the same polling with nothing copied, the machine's own noise.
// locked_firefox is the refresh of the bookmark index while Firefox profile
// databases (--firefox-bookmarks each, default 2000) are held locked.
// Another measurement is one more function in the table at the end.
#include "BenchCommand.h"
#include "LockedFirefoxStalls.h"
#include "StallMeter.h"

#include "collection/clipboard/Database.h"
#include "collection/clipboard/PasteboardHelper.h"
#include "platform/desktop/Pasteboard.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <signal.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* privateDisplayVariable = "QM_BENCH_PRIVATE_X";

// Runs the event loop until done() holds or the time is up.
bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        // Waits for events rather than spinning: the meter's 1 ms timer wakes it.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void pumpFor(std::chrono::milliseconds duration) {
    pumpUntil([] { return false; }, duration);
}

double peakResidentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

double loadAverage() {
    std::ifstream loadavg("/proc/loadavg");
    double load = 0;
    loadavg >> load;
    return load;
}

void printStalls(const std::string& name, const std::vector<StallMeter::Stall>& stalls) {
    std::vector<double> wall, busy;
    for (const auto& stall : stalls) {
        wall.push_back(stall.wallMs);
        busy.push_back(stall.busyMs);
    }
    printFigure(name + "_stall_ms", percentile(wall, 100), "ms");
    printFigure(name + "_stall_p50_ms", median(wall), "ms");
    printFigure(name + "_stall_p99_ms", percentile(wall, 99), "ms");
    printFigure(name + "_busy_ms", percentile(busy, 100), "ms");
    printFigure(name + "_busy_p50_ms", median(busy), "ms");
}

// The watcher polling the clipboard each second and handing each content to
// the clipboard memory, as the application wires them.
class Watching {
public:
    Watching() : database((folder.path() + "/Quillmote.sqlite").toStdString()) {
        database.setup();
        helper.didChange = [this](std::shared_ptr<ClipboardItem> item) {
            ++taken;
            database.save(item, [this] { ++saved; });
        };
        helper.startWatching();
    }

    // Until the watcher has looked at the newest content and its save answered.
    bool settle(std::chrono::milliseconds timeout) {
        return pumpUntil(
            [this] {
                return helper.changeCount == Pasteboard::general().changeCount() &&
                       !helper.isLooking() && saved == taken;
            },
            timeout);
    }

    QTemporaryDir folder;
    Database database;
    PasteboardHelper helper;
    int taken = 0;
    int saved = 0;
};

// A program that owns the clipboard with the bytes of a file, as xclip does.
class Owner {
public:
    explicit Owner(const QString& file) {
        process.start("xclip",
                      {"-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", file});
        process.waitForStarted(5000);
    }
    ~Owner() {
        process.kill();
        process.waitForFinished(5000);
    }
    pid_t pid() const { return static_cast<pid_t>(process.processId()); }

private:
    QProcess process;
};

// A log of web requests, one URL a line, of the given size.
QString writeLog(const QTemporaryDir& folder, const std::string& name, std::size_t bytes,
                 int round) {
    QString path = folder.filePath(QString::fromStdString(name));
    std::ofstream out(path.toStdString(), std::ios::binary);
    std::string line;
    for (std::size_t written = 0, n = 0; written < bytes; ++n) {
        line = "round " + std::to_string(round) + " line " + std::to_string(n) +
               " GET https://site" + std::to_string(n % 1000) + ".example/path/" +
               std::to_string(n) + "?q=1 200\n";
        out << line;
        written += line.size();
    }
    return path;
}

// Copies made while watching: the time from the copy until the watcher looked
// at it and the memory answered, and one second more of polling.
std::vector<StallMeter::Stall> measureCopies(Watching& watching, StallMeter& meter,
                                             std::size_t bytes, int rounds,
                                             const std::string& name) {
    std::vector<StallMeter::Stall> stalls;
    QTemporaryDir files;
    for (int round = 0; round < rounds; ++round) {
        // Each round a content of its own (a repeated value is not taken again).
        QString file = writeLog(files, name + std::to_string(round) + ".log", bytes, round);
        auto before = Pasteboard::general().changeCount();
        // Started once the owner runs: starting a process is the bench's own
        // cost, not the watcher's.
        Owner owner(file);
        meter.start();
        pumpUntil([&] { return Pasteboard::general().changeCount() != before; },
                  std::chrono::seconds(60));
        watching.settle(std::chrono::seconds(60));
        pumpFor(std::chrono::milliseconds(1100));
        stalls.push_back(meter.stop());
        QFile::remove(file);
    }
    return stalls;
}

void measureCopy100mb(const BenchArgs& args, Watching& watching, StallMeter& meter) {
    int rounds = std::stoi(benchOption(args, "--rounds", "3"));
    printStalls("copy_100mb", measureCopies(watching, meter, 100u << 20, rounds, "copy_100mb"));
    printFigure("copy_100mb_peak_rss_mb", peakResidentMegabytes(), "MB");
}

// Under the size bound, so read whole, its links extracted and saved.
void measureCopy15mbLog(const BenchArgs& args, Watching& watching, StallMeter& meter) {
    int rounds = std::stoi(benchOption(args, "--rounds", "3"));
    printStalls("copy_15mb_log", measureCopies(watching, meter, 15u << 20, rounds, "log"));
}

// An owner that stops answering the moment it owns the clipboard: it is
// stopped from the clipboard's change signal, before any tick can ask it.
void measureStoppedOwner(const BenchArgs& args, Watching& watching, StallMeter& meter) {
    int rounds = std::stoi(benchOption(args, "--rounds", "3"));
    QTemporaryDir files;
    std::vector<StallMeter::Stall> stalls;
    for (int round = 0; round < rounds; ++round) {
        QString file = files.filePath(QString("stopped%1.txt").arg(round));
        std::ofstream(file.toStdString()) << "https://stopped.example/" << round;
        auto before = Pasteboard::general().changeCount();
        pid_t stop = 0;
        QMetaObject::Connection stopper =
            QObject::connect(QGuiApplication::clipboard(), &QClipboard::changed, [&stop] {
                if (stop > 0)
                    ::kill(stop, SIGSTOP);
                stop = 0;
            });
        {
            Owner owner(file);
            stop = owner.pid();
            meter.start();
            pumpUntil([&] { return Pasteboard::general().changeCount() != before; },
                      std::chrono::seconds(10));
            watching.settle(std::chrono::seconds(30));
            pumpFor(std::chrono::milliseconds(1100));
            stalls.push_back(meter.stop());
        }
        QObject::disconnect(stopper);
    }
    printStalls("stopped_owner", stalls);
}

// Refreshes of the real index while two Firefox profiles' databases are held
// locked by a writer, recent changes only in their logs.
void measureLockedFirefox(const BenchArgs& args, Watching&, StallMeter& meter) {
    int rounds = std::stoi(benchOption(args, "--rounds", "3"));
    int bookmarks = std::stoi(benchOption(args, "--firefox-bookmarks", "2000"));
    printStalls("locked_firefox", measureLockedFirefoxRefreshes(rounds, bookmarks, meter));
}

// The same time of polling with nothing copied: what the machine's load alone
// costs the main loop, to read the other figures against.
void measureIdle(const BenchArgs& args, Watching&, StallMeter& meter) {
    int rounds = std::stoi(benchOption(args, "--rounds", "3"));
    std::vector<StallMeter::Stall> stalls;
    for (int round = 0; round < rounds; ++round) {
        meter.start();
        pumpFor(std::chrono::milliseconds(2500));
        stalls.push_back(meter.stop());
    }
    printStalls("idle", stalls);
}

using Measurement = void (*)(const BenchArgs&, Watching&, StallMeter&);
const std::vector<std::pair<std::string, Measurement>>& measurements() {
    static const std::vector<std::pair<std::string, Measurement>> all = {
        // First, so that its peak memory is its own.
        {"copy_100mb", measureCopy100mb},
        {"stopped_owner", measureStoppedOwner},
        {"copy_15mb_log", measureCopy15mbLog},
        {"locked_firefox", measureLockedFirefox},
        {"idle", measureIdle},
    };
    return all;
}

// Runs this command again under an X server of its own.
int runUnderPrivateXvfb(const BenchArgs& args) {
    QString display;
    for (int attempt = 0; attempt < 50 && display.isEmpty(); ++attempt) {
        int number = 600 + static_cast<int>(std::random_device{}() % 300);
        if (!QFile::exists(QString("/tmp/.X11-unix/X%1").arg(number)))
            display = QString(":%1").arg(number);
    }
    QProcess xvfb;
    xvfb.start("Xvfb", {display, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    bool listening = false;
    for (int wait = 0; wait < 200 && !listening && xvfb.waitForStarted(5000); ++wait) {
        listening = QFile::exists("/tmp/.X11-unix/X" + display.mid(1));
        if (!listening)
            ::usleep(50'000);
    }
    if (!listening) {
        std::fprintf(stderr, "stalls: cannot start Xvfb\n");
        return 1;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", display);
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert(privateDisplayVariable, "1");
    QStringList arguments{"stalls"};
    for (const std::string& arg : args)
        arguments << QString::fromStdString(arg);
    QProcess self;
    self.setProcessEnvironment(environment);
    self.setProcessChannelMode(QProcess::ForwardedChannels);
    self.start(QCoreApplication::applicationFilePath(), arguments);
    self.waitForFinished(-1);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return self.exitStatus() == QProcess::NormalExit ? self.exitCode() : 1;
}

int run(const BenchArgs& args) {
    if (!qEnvironmentVariableIsSet(privateDisplayVariable))
        return runUnderPrivateXvfb(args);
    if (QGuiApplication::platformName() != "xcb") {
        std::fprintf(stderr, "stalls: needs the xcb platform\n");
        return 1;
    }
    const std::string only = benchOption(args, "--only", "");
    printFigure("load_1min", loadAverage(), "load");
    Watching watching;
    StallMeter meter;
    pumpFor(std::chrono::milliseconds(200));
    for (const auto& [name, measure] : measurements())
        if (only.empty() || only == name)
            measure(args, watching, meter);
    printFigure("load_1min_after", loadAverage(), "load");
    return 0;
}

BenchRegistration registration("stalls", "[--rounds R] [--only NAME] [--firefox-bookmarks N]", run);

} // namespace
