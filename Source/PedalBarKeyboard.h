// The on-screen pedal board: one row of equal keys (notes lowestNote to
// highestNote) with wide gaps after E and B. Pressing plays a note through the
// pedal keyboard state on the mouse's channel, dragging glides the mouse's key
// from key to key, releasing anywhere lets go of it; a key is lit while any
// channel of the state holds its note. A right click opens the pedal's
// routing menu.
#pragma once

#include "KeyboardRoutingMenu.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class PedalBarKeyboard : public juce::Component,
                         public juce::MidiKeyboardState::Listener,
                         public KeyboardRoutingMenu {
public:
    // The state must outlive the board.
    PedalBarKeyboard(juce::MidiKeyboardState& state, int lowestNote, int highestNote);
    ~PedalBarKeyboard() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void handleNoteOn(juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;

    // The key whose slot (key plus the gap after it) holds local x, or -1.
    int getKeyAt(float x) const;
    // Left edge of key i.
    float getKeyX(int key) const;
    bool isBlackKey(int key) const;

    const int lowestNote;
    const int highestNote;
    const int numKeys;
    const float keyWidth = 12.5f;
    std::vector<bool> keyLit;
    std::vector<float> keyGaps;
    // White, white pressed, black, black pressed; drawn stretched when present.
    juce::Image keyImages[4];

    // Asked as a key goes down: while true nothing would sound, so the key
    // stays up and onSilentPress is called.
    std::function<bool()> isSilent;
    std::function<void()> onSilentPress;

private:
    int getRoutedManual() const override { return 2; }

    void press(int key);
    void releaseHeldKey();

    juce::MidiKeyboardState& state;
    int heldKey = -1;           // the key the mouse pressed or glided to
    bool isPopupGesture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PedalBarKeyboard)
};
