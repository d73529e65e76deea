#include "KeyRelightTimer.h"

#include <algorithm>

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
    if (!juce::isPositiveAndBelow(note, 128))
        return;
    movedKeys[static_cast<size_t>(note)] = true;
    // Restarting a running timer would push its next tick back: a quick run of
    // keys would then relight nothing until it ends.
    if (!isTimerRunning())
        startTimer(tickMs);
}

void KeyRelightTimer::timerCallback()
{
    viewTimer(view).timerCallback();
    bool keysMoved = false;
    for (int note = 0; note < 128; ++note)
        if (movedKeys[static_cast<size_t>(note)].exchange(false)) {
            keysMoved = true;
            if (note >= view.getRangeStart() && note <= view.getRangeEnd())
                view.repaint(view.getRectangleForKey(note).getSmallestIntegerContainer());
        }
    if (keysMoved)
        return;
    stopTimer();
    // A key that moved on another thread while this tick ran wakes it again.
    if (std::any_of(movedKeys.begin(), movedKeys.end(), [](const std::atomic<bool>& key) { return key.load(); }))
        startTimer(tickMs);
}
