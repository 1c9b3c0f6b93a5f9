// qm-bench startup: what the application delegate costs the main thread at
// launch and when its iCloud Tabs menu opens. In --runs new processes (each
// launch meets a fresh process, as a person's does, in one private home): app_init_ms makes the
// delegate with its windows' controllers and the tray item, app_startup_ms is
// the start-up sequence itself (its slow parts run off the main thread).
// cloud_tabs_menu_ms fills the iCloud Tabs menu and one device's tabs for a
// table of --devices devices with --tabs tabs each, --opens times.
#include "BenchCommand.h"

#include "collection/model/CloudDevice.h"
#include "interface/app/AppDelegate.h"
#include "platform/files/UserDefaults.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

void printSpread(const std::string& name, const std::vector<double>& samples) {
    printFigure(name + "_p50_ms", median(samples), "ms");
    printFigure(name + "_p99_ms", percentile(samples, 99), "ms");
    printFigure(name + "_max_ms", percentile(samples, 100), "ms");
}

// One launch in this process: prints its two figures.
int launchOnce() {
    UserDefaults::standard().setInteger("kLaunchCount", 1); // no FAQ window
    auto start = Clock::now();
    AppDelegate delegate;
    printFigure("app_init_ms", millisecondsSince(start), "ms");
    start = Clock::now();
    delegate.startUp();
    printFigure("app_startup_ms", millisecondsSince(start), "ms");
    return 0;
}

std::map<std::string, std::vector<double>> launches(int runs) {
    std::map<std::string, std::vector<double>> figures;
    for (int i = 0; i < runs; ++i) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {"startup", "--once"});
        child.waitForFinished(60000);
        for (const QString& line : QString::fromUtf8(child.readAllStandardOutput()).split('\n')) {
            const QStringList words = line.split(' ');
            if (words.size() >= 2)
                figures[words[0].toStdString()].push_back(words[1].toDouble());
        }
    }
    return figures;
}

int run(const BenchArgs& args) {
    // The launches share the private home made here, so all but the first
    // find the settings and stores of the launch before, as a person's do.
    if (benchFlag(args, "--once"))
        return launchOnce();
    QTemporaryDir home;
    usePrivateHome(home.path().toStdString());

    const int runs = std::stoi(benchOption(args, "--runs", "15"));
    const int devices = std::stoi(benchOption(args, "--devices", "20"));
    const int tabs = std::stoi(benchOption(args, "--tabs", "50"));
    const int opens = std::stoi(benchOption(args, "--opens", "50"));

    for (const auto& [name, samples] : launches(runs))
        printSpread(name.substr(0, name.size() - 3), samples);

    for (int d = 0; d < devices; ++d) {
        const std::string uuid = "device-" + std::to_string(d);
        std::vector<Mark> marks;
        for (int t = 0; t < tabs; ++t) {
            Mark mark;
            mark.title = "Tab " + std::to_string(t) + " of a device with a longer title";
            mark.url = "https://example.org/" + uuid + "/" + std::to_string(t);
            mark.source = Mark::Source::CloudTabs;
            mark.deviceUUID = uuid;
            marks.push_back(mark);
        }
        cloudDevices()[uuid] =
            std::make_shared<CloudDevice>("Device " + std::to_string(devices - d), uuid, marks);
    }
    AppDelegate delegate;
    std::vector<double> samples;
    for (int i = 0; i < opens; ++i) {
        const auto start = Clock::now();
        QMenu* cloud = delegate.cloudTabsMenu;
        delegate.menuNeedsUpdate(cloud);
        if (!cloud->actions().isEmpty())
            delegate.menuNeedsUpdate(cloud->actions().front()->menu());
        samples.push_back(millisecondsSince(start));
        QCoreApplication::processEvents(); // the last showing's submenus go
    }
    printSpread("cloud_tabs_menu", samples);
    return 0;
}

BenchRegistration
    registration("startup",
                 "[--runs N] [--devices N] [--tabs N] [--opens N]  the delegate's launch and menu",
                 run);

} // namespace
