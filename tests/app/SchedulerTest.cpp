// The program's own scheduler on JUCE's timers: each call runs once, after
// its delay and in order of due time, and may schedule again from inside;
// at quit the calls still waiting are dropped unrun and let go of what they
// hold, where JUCE's own delayed calls would leak.
#include "common/Scheduler.h"

#include "MessagePump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

namespace {

// The real timers fire from JUCE's timer thread: the loop is pumped until
// the condition holds, for the test support's wait limit at most.
bool pumpUntil(const std::function<bool()>& done)
{
    return pumpMessagesUntil(done);
}

TEST(SystemScheduler, RunsEachCallInOrderOfItsDelay)
{
    auto& scheduler = Scheduler::system();
    std::vector<int> ran;
    scheduler.callAfterDelay(40, [&] { ran.push_back(2); });
    scheduler.callAfterDelay(1, [&] {
        ran.push_back(1);
        scheduler.callAfterDelay(120, [&] { ran.push_back(3); });
    });
    ASSERT_TRUE(pumpUntil([&] { return ran.size() >= 3; }));
    EXPECT_EQ(ran, (std::vector<int> { 1, 2, 3 }));
}

TEST(SystemScheduler, CallsStillWaitingAtQuitAreDroppedUnrun)
{
    auto& scheduler = Scheduler::system();
    auto held = std::make_shared<int>(0);
    bool droppedRan = false;
    for (int milliseconds : { 1, 5000, 60000 })
        scheduler.callAfterDelay(milliseconds, [held, &droppedRan] { droppedRan = true; });
    ASSERT_EQ(held.use_count(), 4);
    scheduler.cancelPending();
    EXPECT_EQ(held.use_count(), 1) << "what the dropped calls held is let go";

    bool laterRan = false;
    scheduler.callAfterDelay(20, [&] { laterRan = true; });
    ASSERT_TRUE(pumpUntil([&] { return laterRan; })) << "a call scheduled after the drop runs";
    EXPECT_FALSE(droppedRan);
}

} // namespace
