/*
 * Switches the tooltip window's timer and global mouse listening on at a mouse event and off after
 * a rest. Each event only renews a time stamp, and a single delayed check compares it with restMs.
 */
#include "TooltipWake.h"

TooltipWake::TooltipWake(juce::TooltipWindow& t, juce::Component& w, Scheduler& s) : tips(t), window(w), scheduler(s)
{
    // The tooltip window may already be polling, so it is stopped whatever awake says.
    sleep();
    watch(window);
}

TooltipWake::~TooltipWake()
{
    letGo(window);
}

juce::Timer& TooltipWake::tipTimer(juce::TooltipWindow& tooltipWindow)
{
    // The window keeps its timer a private base; only the cast notation may
    // name such a base.
    return (juce::Timer&) tooltipWindow;
}

void TooltipWake::watch(juce::Component& component) { component.addMouseListener(this, true); }

void TooltipWake::letGo(juce::Component& component) { component.removeMouseListener(this); }

void TooltipWake::wake()
{
    lastMouseEvent = scheduler.getMillisecondCounter();
    // Without this test each mouse move would restart the timer and put off its next tick.
    if (!awake) {
        awake = true;
        juce::Desktop::getInstance().addGlobalMouseListener(&tips);
        tipTimer(tips).startTimer(tipPollMs);
    }
    if (!checkPending)
        checkRestAfter(restMs);
}

void TooltipWake::sleep()
{
    awake = false;
    juce::Desktop::getInstance().removeGlobalMouseListener(&tips);
    tipTimer(tips).stopTimer();
}

void TooltipWake::checkRestAfter(int milliseconds)
{
    checkPending = true;
    scheduler.callAfterDelay(milliseconds, [weak = juce::WeakReference<TooltipWake>(this)] {
        auto* self = weak.get();
        if (self == nullptr)
            return;
        self->checkPending = false;
        const auto rested = static_cast<int>(self->scheduler.getMillisecondCounter() - self->lastMouseEvent);
        if (rested >= restMs)
            self->sleep();
        else
            self->checkRestAfter(restMs - rested);
    });
}
