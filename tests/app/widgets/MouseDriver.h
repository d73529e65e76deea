// Real mouse gestures for a component: it is put on the desktop and the
// events enter through its peer, so JUCE's own dispatch runs (the component's
// handlers, then its mouse listeners, drags and releases as a user makes them).
// Each event is handled before the call returns; what it posts waits for the
// test to pump the message queue.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class MouseDriver {
public:
    // The component is shown on the desktop at its current size while the driver lives.
    explicit MouseDriver(juce::Component& target);
    ~MouseDriver();

    void press(juce::Point<float> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void drag(juce::Point<float> position);
    void release(juce::Point<float> position);
    // Press and release at one place, as one click.
    void click(juce::Point<float> position, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier);
    void rightClick(juce::Point<float> position) { click(position, juce::ModifierKeys::rightButtonModifier); }

private:
    void send(juce::Point<float> position, juce::ModifierKeys buttons);

    juce::Component& target;
    juce::ModifierKeys held;
    juce::int64 time;

    JUCE_DECLARE_NON_COPYABLE(MouseDriver)
};
