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
    // function must check that what it touches still exists. Message thread
    // only.
    virtual void callAfterDelay(int milliseconds, std::function<void()> call) = 0;
    // Monotonic milliseconds, on the message thread or any other.
    virtual juce::uint32 getMillisecondCounter() const = 0;
    // Drops every call not yet run, without running it: at quit, where what
    // the calls hold would otherwise outlive the program. Message thread only.
    virtual void cancelPending() = 0;

    // The real clock, and delayed calls that the scheduler owns until they run
    // or are dropped.
    static Scheduler& system();
};
