// qm-bench particles: the cost of the default smoke stream in a 400 x 300
// view. One frame (simulating and painting it) at steady state, 2 s after
// the start; the live particles then; the process's CPU use while the view
// is on screen at 60 frames a second, and while its window is hidden.
#include "BenchCommand.h"

#include "interface/about/LayerOverlay.h"
#include "interface/about/SmokeView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Counts the frames the stream draws.
struct FrameCounter : QObject {
    int frames = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && qobject_cast<LayerOverlay*>(watched))
            ++frames;
        return false;
    }
};

int run(const BenchArgs& args) {
    const int frames = std::stoi(benchOption(args, "--frames", "600"));
    const double seconds = std::stod(benchOption(args, "--seconds", "5"));

    // The view fills its window unless the window is made larger: then the
    // stream drifts on over the rest of it, and more of it is drawn.
    const int windowWidth = std::stoi(benchOption(args, "--window-width", "400"));
    const int windowHeight = std::stoi(benchOption(args, "--window-height", "300"));
    QWidget window;
    window.resize(windowWidth, windowHeight);
    SmokeView view(&window);
    view.setGeometry(0, 0, 400, 300);
    window.show();
    QCoreApplication::processEvents();
    view.startEmitting();
    FrameCounter counter;
    QCoreApplication::instance()->installEventFilter(&counter);
    runEventLoop(2.0); // steady state: particles are visible for one second

    // One frame as the view's timer makes it: the stream brought to the
    // clock, and what changed painted.
    auto* overlay = window.findChild<LayerOverlay*>();
    std::vector<double> frameMs;
    for (int i = 0; i < frames; ++i) {
        // A frame's worth of time passes without the loop drawing it.
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
        const auto start = Clock::now();
        overlay->nextFrame();
        QCoreApplication::processEvents(); // paints the changed region, and what lies beneath
        frameMs.push_back(millisecondsSince(start));
    }
    printFigure("frame_ms_p50", median(frameMs), "ms");
    printFigure("frame_ms_p99", percentile(frameMs, 99), "ms");
    printFigure("frame_ms_max", percentile(frameMs, 100), "ms");
    printFigure("live_particles", double(view.emitter()->particleCount()), "particles");

    counter.frames = 0;
    printFigure("cpu_percent", cpuPercentOver(seconds), "%");
    printFigure("frames_per_second", counter.frames / seconds, "fps");

    window.hide();
    QCoreApplication::processEvents();
    counter.frames = 0;
    printFigure("cpu_percent_hidden", cpuPercentOver(seconds), "%");
    printFigure("frames_hidden", counter.frames, "frames");
    return 0;
}

BenchRegistration registration("particles",
                               "[--frames N] [--seconds S] [--window-width W] [--window-height H]",
                               run);

} // namespace
