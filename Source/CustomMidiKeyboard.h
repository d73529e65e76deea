// An on-screen manual: JUCE's horizontal key view of the manual's keyboard
// state (notes on channel 1, velocity from the click height, computer keys
// while focused), with a right-click menu that edits the manual's MIDI routing
// and saves it at once.
#pragma once

#include "common/KeyRelightTimer.h"
#include "KeyboardRoutingMenu.h"
#include "PopupClicksIgnored.h"

#include <juce_audio_utils/juce_audio_utils.h>

class CustomMidiKeyboard : public PopupClicksIgnored<juce::MidiKeyboardComponent>, public KeyboardRoutingMenu {
public:
    CustomMidiKeyboard(juce::MidiKeyboardState& state, Orientation orientation);
    ~CustomMidiKeyboard() override;

    // A right click opens the routing menu and plays nothing.
    void mouseDown(const juce::MouseEvent& e) override;

    // The record the menu edits: 0 upper, 1 lower, 2 pedal.
    int manual = 0;

private:
    int getRoutedManual() const override { return manual; }

    KeyRelightTimer relight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CustomMidiKeyboard)
};
