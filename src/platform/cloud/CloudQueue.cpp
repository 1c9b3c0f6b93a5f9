#include "platform/cloud/CloudQueue.h"

#include "platform/runtime/SerialQueue.h"

void CloudQueue::async(std::function<void()> work) {
    // One thread, in the order the work was queued. Never destroyed, as work
    // may still be queued while the process ends.
    static auto* queue = new SerialQueue;
    queue->async(std::move(work));
}
