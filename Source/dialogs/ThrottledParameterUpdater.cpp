/*
 * A value is either delivered at once or parked, the newest replacing the one before, until a
 * wake-up or flush() passes it on. Both paths end in deliverPending(), which restarts the
 * interval.
 */
#include "ThrottledParameterUpdater.h"

ThrottledParameterUpdater::ThrottledParameterUpdater(Scheduler& s, std::function<void(float)> d, int intervalMs)
    : scheduler(s), deliver(std::move(d)), minimumIntervalMs(static_cast<juce::uint32>(juce::jmax(0, intervalMs))),
      lastDelivery(s.getMillisecondCounter())
{
}

void ThrottledParameterUpdater::setValue(float value)
{
    const auto now = scheduler.getMillisecondCounter();
    const auto elapsed = now - lastDelivery;  // unsigned: right across the counter's wrap
    if (elapsed >= minimumIntervalMs) {
        pendingValue = value;
        deliverPending();
        return;
    }
    pendingValue = value;
    pending = true;
    // Delivered at 1000 with an interval of 250, a value at 1100 schedules a wake-up in 150 ms;
    // another at 1200 is also due at 1250 and needs none.
    const auto due = lastDelivery + minimumIntervalMs;
    if (wakeUpScheduled && wakeUpDue == due)
        return;
    wakeUpScheduled = true;
    wakeUpDue = due;
    // A new number turns any earlier wake-up into a no-op.
    const auto generation = ++wakeUpGeneration;
    scheduler.callAfterDelay(static_cast<int>(minimumIntervalMs - elapsed),
                             [self = juce::WeakReference<ThrottledParameterUpdater>(this), generation] {
                                 if (self != nullptr)
                                     self->wakeUp(generation);
                             });
}

void ThrottledParameterUpdater::flush()
{
    if (pending)
        deliverPending();
}

void ThrottledParameterUpdater::wakeUp(juce::uint64 generation)
{
    if (generation != wakeUpGeneration)
        return;
    wakeUpScheduled = false;
    flush();
}

void ThrottledParameterUpdater::deliverPending()
{
    // Cleared before the call, so a value set from inside deliver can wait without being lost.
    pending = false;
    lastDelivery = scheduler.getMillisecondCounter();
    if (deliver)
        deliver(pendingValue);
}
