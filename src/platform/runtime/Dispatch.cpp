#include "platform/runtime/Dispatch.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <deque>
#include <mutex>

namespace {

// Work waiting for a thread, behind a standard mutex. Qt's own queues hand
// work over under futex-based locks that a race detector does not see; with
// the work itself passed through this queue, what a thread wrote before
// queueing is ordered before the work, for the detector as for the program.
// Qt only carries a wake-up that holds nothing.
class WorkQueue {
public:
    void push(std::function<void()> work) {
        std::lock_guard lock(mutex);
        pending.push_back(std::move(work));
    }
    // Takes the oldest work: one per wake-up, so that work queued on the main
    // thread keeps its place among the loop's other events.
    std::function<void()> take() {
        std::lock_guard lock(mutex);
        if (pending.empty())
            return {};
        std::function<void()> work = std::move(pending.front());
        pending.pop_front();
        return work;
    }

private:
    std::mutex mutex;
    std::deque<std::function<void()>> pending;
};

// Both queues are made on first use and never destroyed: work may be queued
// from any thread while the process ends. Each thread reaches them through
// the function, never through a copy of the pointer, so that it sees them
// made.
WorkQueue& mainQueue() {
    static auto* queue = new WorkQueue;
    return *queue;
}

WorkQueue& poolQueue() {
    static auto* queue = new WorkQueue;
    return *queue;
}

// Lives on the main thread; every wake-up posted to it runs one queued work.
class MainReceiver : public QObject {
public:
    bool event(QEvent* event) override {
        // Moving it to the main thread sends it an event on the thread that
        // made it: that one runs nothing.
        if (!Dispatch::isMainThread())
            return QObject::event(event);
        if (std::function<void()> work = mainQueue().take())
            work();
        return true;
    }
};

MainReceiver* mainReceiver(QCoreApplication* app) {
    static MainReceiver* receiver = [app] {
        auto* made = new MainReceiver;
        made->moveToThread(app->thread());
        return made;
    }();
    return receiver;
}

// Started once per queued work; runs one, the oldest.
class PoolRunner : public QRunnable {
public:
    PoolRunner() { setAutoDelete(false); }
    void run() override {
        if (std::function<void()> work = poolQueue().take())
            work();
    }
};

PoolRunner* poolRunner() {
    static auto* runner = new PoolRunner;
    return runner;
}

} // namespace

void Dispatch::main(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    MainReceiver* receiver = mainReceiver(app);
    mainQueue().push(std::move(work));
    QCoreApplication::postEvent(receiver, new QEvent(QEvent::User));
}

void Dispatch::after(std::chrono::milliseconds delay, std::function<void()> work) {
    // The timer has to start on the thread whose loop will fire it.
    main([delay, work = std::move(work)]() mutable {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
    });
}

void Dispatch::global(std::function<void()> work) {
    PoolRunner* runner = poolRunner();
    poolQueue().push(std::move(work));
    QThreadPool::globalInstance()->start(runner);
}

bool Dispatch::isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
