/*
 * Tests the runtime's queues and helpers. The main queue must run blocks in call order on the main
 * thread, and global work must run off it. Dispatch::after must wait out its delay, and a
 * DispatchGroup must notify on the main queue only after every enter is left. Timers repeat until
 * invalidated, and NotificationCenter calls its observers synchronously. Main-queue work runs only
 * while runUntil or drainMainQueue is pumping, which is why the checks read plain variables after
 * those calls.
 */
#include "platform/runtime/Dispatch.h"
#include "platform/runtime/DispatchGroup.h"
#include "platform/runtime/NotificationCenter.h"
#include "platform/runtime/Timer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using TestSupport::runUntil;

TEST(Dispatch, MainQueueRunsInCallOrderOnTheMainThread) {
    std::vector<int> order;
    std::atomic<bool> allOnMain{true};
    // The worker only queues blocks. Joining it before the checks means all 100 are queued, and
    // order is only touched on the main thread.
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            Dispatch::main([&, i] {
                allOnMain = allOnMain && Dispatch::isMainThread();
                order.push_back(i);
            });
    });
    worker.join();
    EXPECT_TRUE(order.empty()); // nothing runs before the loop does
    ASSERT_TRUE(runUntil([&] { return order.size() == 100; }));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(allOnMain);
}

TEST(Dispatch, GlobalWorkRunsOffTheMainThread) {
    std::atomic<int> offMain{0};
    // The blocks may run in parallel, hence the atomic counter.
    for (int i = 0; i < 8; ++i)
        Dispatch::global([&] { offMain += Dispatch::isMainThread() ? 0 : 1; });
    EXPECT_TRUE(runUntil([&] { return offMain == 8; }));
}

TEST(Dispatch, AfterWaitsForItsDelay) {
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point ran;
    bool done = false;
    Dispatch::after(50ms, [&] {
        ran = std::chrono::steady_clock::now();
        done = true;
    });
    ASSERT_TRUE(runUntil([&] { return done; }));
    // The delay is measured from before the call, so the difference must be at least the full 50
    // ms.
    EXPECT_GE(ran - start, 50ms);
}

TEST(DispatchGroupTest, NotifiesOnTheMainQueueOnceEveryEnterIsLeft) {
    DispatchGroup group;
    std::vector<std::string> log;
    // With two enters, the first leave, done on another thread, still leaves one outstanding.
    group.enter();
    group.enter();
    group.notify([&] { log.push_back(Dispatch::isMainThread() ? "done on main" : "done off"); });
    // The group is captured by value; the test relies on copies sharing one count.
    std::thread([group]() mutable { group.leave(); }).join();
    // A notification the first leave queued would have run by now.
    ASSERT_TRUE(TestSupport::drainMainQueue());
    EXPECT_TRUE(log.empty());
    // The last leave happens inside a main-queue block, so the notification can only run after it,
    // which fixes the expected log order.
    Dispatch::main([&, group]() mutable {
        log.push_back("last leave");
        group.leave();
    });
    ASSERT_TRUE(runUntil([&] { return log.size() == 2; }));
    EXPECT_EQ(log, (std::vector<std::string>{"last leave", "done on main"}));

    // A group with nothing outstanding notifies at once (on the main queue).
    bool idle = false;
    // A group with no enters still defers its notification to the main queue, so idle is false
    // right after the call.
    DispatchGroup().notify([&] { idle = true; });
    EXPECT_FALSE(idle);
    EXPECT_TRUE(runUntil([&] { return idle; }));
}

TEST(TimerTest, RepeatsFromOneIntervalAfterItIsMadeUntilInvalidated) {
    int ticks = 0;
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration first{};
    auto timer = Timer::scheduled(30ms, true, [&] {
        if (ticks++ == 0)
            first = std::chrono::steady_clock::now() - start;
    });
    EXPECT_EQ(ticks, 0);
    ASSERT_TRUE(runUntil([&] { return ticks >= 3; }));
    // 25 ms gives 5 ms slack below the 30 ms interval for the first tick.
    EXPECT_GE(first, 25ms);
    timer->invalidate();
    int stopped = ticks;
    // A witness with the same interval, made after: the invalidated timer would
    // have ticked again before the witness's third tick.
    int witnessed = 0;
    // The witness needs about 90 ms for three ticks. Any tick of the invalidated timer would have
    // come within 30 ms, so an unchanged ticks count shows it stopped.
    auto witness = Timer::scheduled(30ms, true, [&] { ++witnessed; });
    ASSERT_TRUE(runUntil([&] { return witnessed >= 3; }));
    witness->invalidate();
    EXPECT_EQ(ticks, stopped);

    int once = 0;
    auto single = Timer::scheduled(10ms, false, [&] { ++once; });
    ASSERT_TRUE(runUntil([&] { return once >= 1; }));
    // A second run would come 10 ms later, before the witness's third tick.
    witnessed = 0;
    // The 10 ms witness reaches its third tick at about 30 ms, after a second run of the one-shot
    // timer would have come at about 20 ms.
    witness = Timer::scheduled(10ms, true, [&] { ++witnessed; });
    ASSERT_TRUE(runUntil([&] { return witnessed >= 3; }));
    witness->invalidate();
    EXPECT_EQ(once, 1);
    // A one-shot timer is no longer valid once it has fired.
    EXPECT_FALSE(single->isValid());
}

TEST(NotificationCenterTest, PostCallsObserversOfThatNameInOrderOnThePostingThread) {
    NotificationCenter center;
    std::vector<std::string> log;
    auto a = center.addObserver("cloudKitGotNewDataNotification", [&] { log.push_back("a"); });
    // Observers of other names are not called, and observers of one name run in the order they
    // were added.
    center.addObserver("other", [&] { log.push_back("other"); });
    center.addObserver("cloudKitGotNewDataNotification", [&] { log.push_back("b"); });
    center.post("cloudKitGotNewDataNotification");
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
    // The token from addObserver removes only that observer; "b" still hears the later post.
    center.removeObserver(a);
    std::thread::id heardOn;
    center.addObserver("cloudKitGotNewDataNotification",
                       [&] { heardOn = std::this_thread::get_id(); });
    std::thread::id poster;
    // Post calls observers synchronously on the posting thread, so after the join the log and
    // heardOn can be read directly.
    std::thread([&] {
        poster = std::this_thread::get_id();
        center.post("cloudKitGotNewDataNotification");
    }).join();
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "b"}));
    EXPECT_EQ(heardOn, poster);
}
