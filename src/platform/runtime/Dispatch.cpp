#include "platform/runtime/Dispatch.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

void Dispatch::main(std::function<void()> work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void Dispatch::after(std::chrono::milliseconds delay, std::function<void()> work) {
    // The timer has to start on the thread whose loop will fire it.
    main([delay, work = std::move(work)]() mutable {
        QTimer::singleShot(delay, QCoreApplication::instance(), std::move(work));
    });
}

void Dispatch::global(std::function<void()> work) {
    QThreadPool::globalInstance()->start(std::move(work));
}

bool Dispatch::isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
