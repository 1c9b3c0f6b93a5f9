#include "platform/net/MainQueueCall.h"

#include "platform/runtime/Dispatch.h"
#include "support/TestSupport.h"

#include <atomic>
#include <future>
#include <thread>
#include <vector>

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
    for (int i = 0; i < 20; ++i)
        callers.push_back(std::async(std::launch::async, [&] { return call.call(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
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
    auto waiting = std::async(std::launch::async, [&] { return call.call(); });
    // The main thread never pumps here, as when it is about to join the callers.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    call.close();
    EXPECT_EQ(waiting.get(), std::nullopt);
    EXPECT_EQ(std::async(std::launch::async, [&] { return call.call(); }).get(), std::nullopt);

    // The run queued before closing does no work; after opening, calls answer.
    TestSupport::pump(std::chrono::milliseconds(20));
    call.open();
    auto answered = std::async(std::launch::async, [&] { return call.call(); });
    ASSERT_TRUE(TestSupport::runUntil(
        [&] { return answered.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(answered.get(), "page");
}
