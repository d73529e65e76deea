// JUCE's tooltip window polls the mouse whether or not it moves: its own
// timer eight times a second and, being a listener of every mouse event, the
// desktop's ten times a second. This lets both run only while the mouse moves
// over the watched windows and for a rest after it, long enough for a tip to
// appear; a tip that shows stays until the mouse moves again. Message thread
// only.
#pragma once

#include "common/Scheduler.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TooltipWake final : private juce::MouseListener {
public:
    // Longer than the tips' delay, so a tip still appears after it.
    static constexpr int restMs = 2000;
    static constexpr int tipPollMs = 123;  // the tooltip window's own pace

    // The tips and the window watched must outlive this; the tips sleep until
    // the mouse moves over that window.
    TooltipWake(juce::TooltipWindow& tips, juce::Component& window, Scheduler& scheduler = Scheduler::system());
    ~TooltipWake() override;

    // The mouse over a further window or any of its children wakes the tips
    // too. The window must outlive this or be let go first.
    void watch(juce::Component& component);
    void letGo(juce::Component& component);

    bool isAwake() const { return awake; }
    static juce::Timer& tipTimer(juce::TooltipWindow& tips);

private:
    void mouseEnter(const juce::MouseEvent&) override { wake(); }
    void mouseMove(const juce::MouseEvent&) override { wake(); }
    void mouseDown(const juce::MouseEvent&) override { wake(); }
    void mouseDrag(const juce::MouseEvent&) override { wake(); }
    void mouseUp(const juce::MouseEvent&) override { wake(); }
    void mouseExit(const juce::MouseEvent&) override { wake(); }
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override { wake(); }

    void wake();
    void sleep();
    void checkRestAfter(int milliseconds);

    juce::TooltipWindow& tips;
    juce::Component& window;
    Scheduler& scheduler;
    bool awake = true;
    bool checkPending = false;
    juce::uint32 lastMouseEvent = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE(TooltipWake)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TooltipWake)
};
