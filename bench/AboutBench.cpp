// qm-bench about: how long the About window takes from its first showing to
// its first paint (each round with a new controller, so each is a first
// showing; the first round also pays the process's one-time start of the
// movie machinery, printed on its own), and the process's CPU use while the
// window is closed after it was shown and its animations started, beside the
// same process's use before any About window was shown.
#include "BenchCommand.h"

#include "interface/about/AboutWindowController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>

#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Notes when a paint of the watched window has been handled.
struct PaintWatch : QObject {
    QObject* window = nullptr;
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched == window)
            painted = true;
        return false;
    }
};

int run(const BenchArgs& args) {
    const int rounds = std::stoi(benchOption(args, "--rounds", "20"));
    const double seconds = std::stod(benchOption(args, "--seconds", "30"));

    // The toolkit's own start (display connection, fonts, styles) is paid by
    // the application's other windows long before About is shown.
    {
        QLabel warmUp(QStringLiteral("Quillmote"));
        warmUp.show();
        QElapsedTimer limit;
        limit.start();
        while (limit.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    // The same process before any About window, for the machine's own noise.
    printFigure("cpu_percent_before_shown", cpuPercentOver(seconds), "%");

    std::vector<double> firstPaint;
    for (int i = 0; i < rounds; ++i) {
        AboutWindowController about;
        PaintWatch watch;
        QCoreApplication::instance()->installEventFilter(&watch);
        const auto start = Clock::now();
        about.showWindow();
        watch.window = about.window();
        QElapsedTimer limit;
        limit.start();
        while (!watch.painted && limit.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        firstPaint.push_back(millisecondsSince(start));
        QCoreApplication::instance()->removeEventFilter(&watch);
        about.close();
        QCoreApplication::processEvents();
    }
    printFigure("first_paint_ms_cold", firstPaint.front(), "ms");
    printFigure("first_paint_ms_p50", median(firstPaint), "ms");
    printFigure("first_paint_ms_p99", percentile(firstPaint, 99), "ms");
    printFigure("first_paint_ms_max", percentile(firstPaint, 100), "ms");

    // Shown long enough for the tilt, the shake and the particles to start, then closed.
    AboutWindowController about;
    about.showWindow();
    runEventLoop(4.0);
    about.close();
    QCoreApplication::processEvents();
    runEventLoop(1.0); // the movie's pipeline settles into its pause
    printFigure("cpu_percent_closed", cpuPercentOver(seconds), "%");
    return 0;
}

BenchRegistration registration("about", "[--rounds N] [--seconds S]", run);

} // namespace
