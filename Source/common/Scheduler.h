// Time as the application sees it: a millisecond clock and one-shot delayed
// calls. The running program uses JUCE's; tests drive a manual one, so no
// test waits for the wall clock.
#pragma once

#include <juce_events/juce_events.h>

#include <functional>

class Scheduler {
public:
    virtual ~Scheduler() = default;

    // Runs on the message thread after at least the delay. The caller's
    // function must check that what it touches still exists.
    virtual void callAfterDelay(int milliseconds, std::function<void()> call) = 0;
    // Monotonic milliseconds, on the message thread or any other.
    virtual juce::uint32 getMillisecondCounter() const = 0;

    // The real clock and JUCE's timer.
    static Scheduler& system();
};
