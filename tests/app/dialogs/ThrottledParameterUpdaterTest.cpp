#include "dialogs/ThrottledParameterUpdater.h"
#include "ManualScheduler.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Delivery {
    juce::uint32 time;
    float value;
    bool operator==(const Delivery&) const = default;
};

// An updater whose deliveries are recorded with the clock's time.
struct Recorded {
    explicit Recorded(ManualScheduler& s)
        : scheduler(s), updater(s, [this](float v) { deliveries.push_back({ scheduler.getMillisecondCounter(), v }); })
    {
    }
    ManualScheduler& scheduler;
    std::vector<Delivery> deliveries;
    ThrottledParameterUpdater updater;
};

// Ten values 25 ms apart: the first at once, the rest at most one per 250 ms,
// and the last within 250 ms of the previous delivery; a second updater
// moved meanwhile keeps its own schedule.
TEST(ThrottledParameterUpdater, DragDeliversFirstAtOnceThenOncePerIntervalAndAlwaysTheLast)
{
    ManualScheduler scheduler;
    Recorded fast(scheduler), drum(scheduler);
    scheduler.advance(1000);
    const auto start = scheduler.getMillisecondCounter();
    for (int i = 0; i < 10; ++i) {
        fast.updater.setValue(100.0f + i);
        if (i == 3)
            drum.updater.setValue(70.0f);
        if (i == 4)
            drum.updater.setValue(71.0f);
        scheduler.advance(25);
    }
    scheduler.advance(1000);
    const std::vector<Delivery> expectedFast { { start, 100.0f }, { start + 250, 109.0f } };
    EXPECT_EQ(fast.deliveries, expectedFast);
    const std::vector<Delivery> expectedDrum { { start + 75, 70.0f }, { start + 325, 71.0f } };
    EXPECT_EQ(drum.deliveries, expectedDrum);
}

TEST(ThrottledParameterUpdater, ConstructionCountsAsADelivery)
{
    ManualScheduler scheduler;
    Recorded r(scheduler);
    const auto built = scheduler.getMillisecondCounter();
    scheduler.advance(100);
    r.updater.setValue(1.0f);
    scheduler.advance(149);
    EXPECT_TRUE(r.deliveries.empty());
    scheduler.advance(1);
    const std::vector<Delivery> expected { { built + 250, 1.0f } };
    EXPECT_EQ(r.deliveries, expected);
}

// A flushed value counts as a delivery: the wake-up that was due finds
// nothing, and a value right after the flush waits a whole interval from it.
TEST(ThrottledParameterUpdater, FlushDeliversNowAndRestartsTheInterval)
{
    ManualScheduler scheduler;
    Recorded r(scheduler);
    const auto built = scheduler.getMillisecondCounter();
    r.updater.setValue(1.0f);
    scheduler.advance(100);
    r.updater.flush();
    r.updater.flush();
    r.updater.setValue(2.0f);
    scheduler.advance(200);  // past the first wake-up, at built + 250
    ASSERT_EQ(r.deliveries.size(), 1u);
    scheduler.advance(50);
    const std::vector<Delivery> expected { { built + 100, 1.0f }, { built + 350, 2.0f } };
    EXPECT_EQ(r.deliveries, expected);
}

TEST(ThrottledParameterUpdater, DestroyedUpdaterDropsItsValueAndItsWakeUp)
{
    ManualScheduler scheduler;
    int delivered = 0;
    {
        ThrottledParameterUpdater updater(scheduler, [&](float) { ++delivered; });
        updater.setValue(1.0f);
        EXPECT_TRUE(updater.isPending());
    }
    scheduler.advance(1000);
    EXPECT_EQ(delivered, 0);
}

} // namespace
