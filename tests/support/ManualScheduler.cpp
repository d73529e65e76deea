/*
 * Keeps timed calls unsorted and looks for the earliest afresh on each round, so a call scheduled
 * by a running one still gets its turn within the same advance.
 */
#include "ManualScheduler.h"

#include "MessagePump.h"

#include <algorithm>

void ManualScheduler::callAfterDelay(int milliseconds, std::function<void()> call)
{
    pending.push_back({ now + static_cast<juce::uint32>(std::max(0, milliseconds)), nextOrder++, std::move(call) });
}

void ManualScheduler::cancelPending()
{
    auto dropped = std::move(pending);
    pending.clear();
}

void ManualScheduler::advance(int milliseconds)
{
    const juce::uint32 end = now + static_cast<juce::uint32>(std::max(0, milliseconds));
    for (;;) {
        auto next = std::min_element(pending.begin(), pending.end(), [](const Task& a, const Task& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == pending.end() || next->due > end)
            break;
        // Taken out before it runs: the call may schedule more or cancel, which would invalidate
        // the iterator.
        auto task = std::move(*next);
        pending.erase(next);
        now = task.due;
        task.call();
        pumpMessages();
    }
    now = end;
    pumpMessages();
}
