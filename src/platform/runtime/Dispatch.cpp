#include "platform/runtime/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#if defined(__SANITIZE_THREAD__)
#include <atomic>
#include <memory>
#endif

namespace {

// Qt's queues hand work over under futex-based locks that ThreadSanitizer
// does not see, so everything a piece of work reads would look like a race
// with what the thread that queued it wrote before. Under the sanitizer the
// work carries an atomic of its own, set with release when queued and read
// with acquire when run: the order the queue gives, made visible to it.
std::function<void()> handedOver(std::function<void()> work) {
#if defined(__SANITIZE_THREAD__)
    auto queued = std::make_shared<std::atomic<bool>>(false);
    queued->store(true, std::memory_order_release);
    return [queued, work = std::move(work)] {
        (void)queued->load(std::memory_order_acquire);
        work();
    };
#else
    return work;
#endif
}

} // namespace

void Dispatch::main(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, handedOver(std::move(work)), Qt::QueuedConnection);
}

void Dispatch::after(std::chrono::milliseconds delay, std::function<void()> work) {
    // The timer has to start on the thread whose loop will fire it.
    main([delay, work = std::move(work)]() mutable {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
    });
}

void Dispatch::global(std::function<void()> work) {
    QThreadPool::globalInstance()->start(handedOver(std::move(work)));
}

bool Dispatch::isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
