// Passes a dragged value on at most once per interval and always passes the
// last one: a value within the interval of the previous delivery waits, and
// is delivered when the interval since that delivery has passed. Message
// thread only.
#pragma once

#include "common/Scheduler.h"

#include <functional>

class ThrottledParameterUpdater {
public:
    static constexpr int defaultIntervalMs = 250;

    ThrottledParameterUpdater(Scheduler& scheduler, std::function<void(float)> deliver,
                              int minimumIntervalMs = defaultIntervalMs);
    // A waiting value is dropped; the owner flushes first when it must arrive.
    ~ThrottledParameterUpdater() = default;

    void setValue(float value);
    // Delivers a waiting value now; the wake-up already scheduled stays and
    // finds nothing to do.
    void flush();
    bool isPending() const { return pending; }

private:
    void deliverPending();
    void wakeUp(juce::uint64 generation);

    Scheduler& scheduler;
    std::function<void(float)> deliver;
    const juce::uint32 minimumIntervalMs;
    juce::uint32 lastDelivery;  // construction counts as one
    bool pending = false;
    float pendingValue = 0.0f;
    // The scheduler cannot cancel: a wake-up acts only when it is the latest.
    juce::uint64 wakeUpGeneration = 0;
    bool wakeUpScheduled = false;
    juce::uint32 wakeUpDue = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(ThrottledParameterUpdater)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ThrottledParameterUpdater)
};
