// An on-screen manual: JUCE's horizontal key view of the manual's keyboard
// state (the mouse plays channel 1, velocity from the click height), the
// computer keys while focused on a channel of their own, so that a key held
// by both sounds until both let go, and a right-click menu that edits the
// manual's MIDI routing and saves it at once.
#pragma once

#include "common/KeyRelightTimer.h"
#include "KeyboardRoutingMenu.h"
#include "PopupClicksIgnored.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <bitset>

class CustomMidiKeyboard : public PopupClicksIgnored<juce::MidiKeyboardComponent>, public KeyboardRoutingMenu {
public:
    CustomMidiKeyboard(juce::MidiKeyboardState& state, Orientation orientation);
    ~CustomMidiKeyboard() override;

    // A right click opens the routing menu and plays nothing.
    void mouseDown(const juce::MouseEvent& e) override;
    // The keys a, w, s, e, d, f, t, g, y, h, u, j, k, o, l, p and ; play
    // notes 72 to 88 while they are down.
    bool keyPressed(const juce::KeyPress& key) override;
    bool keyStateChanged(bool isKeyDown) override;
    // Lets go of what the computer keys hold: their releases go where the
    // keys went. What the mouse holds it lets go of itself: its release comes
    // back to the key it pressed wherever the keys are, and the window system
    // moves the keys about as windows open and close, even during a press.
    void focusLost(FocusChangeType cause) override;

    // The record the menu edits: 0 upper, 1 lower, 2 pedal.
    int manual = 0;

    // Asked as a key goes down, by the mouse or a computer key: while true
    // nothing would sound, so the key stays up and onSilentPress is called.
    std::function<bool()> isSilent;
    std::function<void()> onSilentPress;

private:
    bool mouseDownOnKey(int midiNoteNumber, const juce::MouseEvent& e) override;
    bool mouseDraggedToKey(int midiNoteNumber, const juce::MouseEvent& e) override;
    // False, having said so, while nothing would sound.
    bool mayPress();
    int getRoutedManual() const override { return manual; }
    void releaseTypedNotes();

    juce::MidiKeyboardState& keyboardState;
    KeyRelightTimer relight;
    std::bitset<128> typedNotes;  // held by the computer keys

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CustomMidiKeyboard)
};
