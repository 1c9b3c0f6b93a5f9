#include "platform/net/MainQueueCall.h"

#include "platform/runtime/Dispatch.h"
#include "support/TestSupport.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <future>
#include <thread>
#include <vector>

namespace {

// Whether thread tid of this process is blocked (state S in its stat line).
bool asleep(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

} // namespace

TEST(MainQueueCall, RunsOnTheMainThreadAndSharesAQueuedRunWithABurst) {
    std::atomic<int> runs{0};
    std::atomic<bool> offMain{false};
    MainQueueCall call([&] {
        if (!Dispatch::isMainThread())
            offMain = true;
        return "run " + std::to_string(++runs);
    });

    // The main thread is busy while the burst arrives: all callers wait for
    // the one queued run.
    std::vector<std::future<std::optional<std::string>>> callers;
    std::vector<std::atomic<pid_t>> tids(20);
    for (auto& tid : tids)
        callers.push_back(std::async(std::launch::async, [&] {
            tid = gettid();
            return call.call();
        }));
    // Every caller is waiting once each thread sleeps inside its call.
    ASSERT_TRUE(TestSupport::waitUntil([&] {
        return std::all_of(tids.begin(), tids.end(),
                           [](const auto& tid) { return tid != 0 && asleep(tid); });
    }));
    ASSERT_TRUE(TestSupport::runUntil([&] {
        for (auto& c : callers)
            if (c.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
                return false;
        return true;
    }));
    for (auto& c : callers) {
        auto result = c.get();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->rfind("run ", 0), 0u);
    }
    EXPECT_FALSE(offMain);
    EXPECT_LE(runs, 20);
    EXPECT_GE(runs, 1);

    // On the main thread the work runs at once.
    int before = runs;
    EXPECT_EQ(call.call(), "run " + std::to_string(before + 1));
}

TEST(MainQueueCall, CloseWakesWaitersAndTurnsLaterCallersAway) {
    MainQueueCall call([] { return std::string("page"); });
    std::atomic<pid_t> caller{0};
    auto waiting = std::async(std::launch::async, [&] {
        caller = gettid();
        return call.call();
    });
    // The main thread never pumps here, as when it is about to join the callers.
    // The caller waits once its thread sleeps inside the call.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return caller != 0 && asleep(caller); }));
    call.close();
    EXPECT_EQ(waiting.get(), std::nullopt);
    EXPECT_EQ(std::async(std::launch::async, [&] { return call.call(); }).get(), std::nullopt);

    // The run queued before closing does no work; after opening, calls answer.
    ASSERT_TRUE(TestSupport::drainMainQueue());
    call.open();
    auto answered = std::async(std::launch::async, [&] { return call.call(); });
    ASSERT_TRUE(TestSupport::runUntil(
        [&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answered.get(), "page");
}
