#include "KeyRelightTimer.h"

KeyRelightTimer::KeyRelightTimer(juce::MidiKeyboardComponent& v, juce::MidiKeyboardState& s) : view(v), state(s)
{
    viewTimer(view).stopTimer();
    state.addListener(this);
}

KeyRelightTimer::~KeyRelightTimer()
{
    state.removeListener(this);
    stopTimer();
}

juce::Timer& KeyRelightTimer::viewTimer(juce::MidiKeyboardComponent& keyView)
{
    // The view keeps its timer a private base; only the cast notation may
    // name such a base, and the view's own relighting stays in use this way.
    return (juce::Timer&) keyView;
}

void KeyRelightTimer::keyMoved(int note)
{
    if (juce::isPositiveAndBelow(note, 128))
        movedKeys[static_cast<size_t>(note)] = true;
    moved = true;
    // Restarting a running timer would push its next tick back: a quick run of
    // keys would then relight nothing until it ends.
    if (!isTimerRunning())
        startTimer(tickMs);
}

void KeyRelightTimer::timerCallback()
{
    const bool keysMoved = moved.exchange(false);
    viewTimer(view).timerCallback();
    for (int note = view.getRangeStart(); note <= view.getRangeEnd(); ++note)
        if (movedKeys[static_cast<size_t>(note)].exchange(false))
            view.repaint(view.getRectangleForKey(note).getSmallestIntegerContainer());
    if (keysMoved)
        return;
    stopTimer();
    // A key that moved on another thread while this tick ran wakes it again.
    if (moved)
        startTimer(tickMs);
}
