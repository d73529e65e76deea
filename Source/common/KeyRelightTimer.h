// JUCE's key view looks at its keyboard state 20 times a second for keys to
// relight, whether or not a key moved, which keeps the timer and message
// threads awake while the organ rests. This takes the view's ticks over: they
// run, at the view's own rate, only from a key going down or up until a tick
// finds nothing new, so a key still relights within one tick of its change.
// The view repaints only keys that differ from what its last tick saw, yet the
// window paints later, from the state of then: a key struck and let go in
// between would stay drawn down. Each tick therefore repaints every key that
// moved since the one before.
#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>

class KeyRelightTimer final : private juce::MidiKeyboardState::Listener, private juce::Timer {
public:
    static constexpr int tickMs = 50;  // the key view's own 20 Hz

    // The view must outlive this, and so must the state it shows.
    KeyRelightTimer(juce::MidiKeyboardComponent& view, juce::MidiKeyboardState& state);
    ~KeyRelightTimer() override;

    // True while ticks are due.
    bool isTicking() const { return isTimerRunning(); }
    // The view's own timer: idle once this took over.
    static juce::Timer& viewTimer(juce::MidiKeyboardComponent& view);
    // One tick now, as the timer would run it.
    void tick() { timerCallback(); }

private:
    // On the message thread, where every road plays the state.
    void handleNoteOn(juce::MidiKeyboardState*, int, int note, float) override { keyMoved(note); }
    void handleNoteOff(juce::MidiKeyboardState*, int, int note, float) override { keyMoved(note); }
    void keyMoved(int note);
    void timerCallback() override;

    juce::MidiKeyboardComponent& view;
    juce::MidiKeyboardState& state;
    std::array<std::atomic<bool>, 128> movedKeys {};  // since the last tick

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KeyRelightTimer)
};
