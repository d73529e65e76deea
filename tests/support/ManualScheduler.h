// A scheduler whose clock moves only when the test says so.
#pragma once

#include "common/Scheduler.h"

#include <vector>

class ManualScheduler final : public Scheduler {
public:
    void callAfterDelay(int milliseconds, std::function<void()> call) override;
    juce::uint32 getMillisecondCounter() const override { return now; }
    void cancelPending() override;

    // Moves the clock forward, running each call that falls due in order of
    // due time (then of scheduling), with the clock at its due time, and
    // pumping the message queue after each.
    void advance(int milliseconds);
    void advanceTo(juce::uint32 time) { advance(static_cast<int>(time - now)); }
    size_t numPending() const { return pending.size(); }

private:
    struct Task {
        juce::uint32 due;
        juce::uint64 order;
        std::function<void()> call;
    };
    juce::uint32 now = 1000;  // not zero, so a stored zero never looks like "now"
    juce::uint64 nextOrder = 0;
    std::vector<Task> pending;
};
