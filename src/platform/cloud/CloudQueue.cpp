#include "platform/cloud/CloudQueue.h"

#include <QThreadPool>

void CloudQueue::async(std::function<void()> work) {
    // One thread: a pool of one runs its work in the order it was started.
    // Never destroyed, as work may still be queued while the process ends.
    static QThreadPool* queue = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        pool->setObjectName(QStringLiteral("cloud"));
        return pool;
    }();
    queue->start(std::move(work));
}
