// The on-screen pedal board: one row of equal keys (notes lowestNote to
// highestNote) with wide gaps after E and B. Pressing plays a note through the
// pedal keyboard state, dragging glides from key to key, releasing anywhere
// lets go of the key the mouse holds; notes others put into the state light
// the keys. A right click opens the pedal's routing menu.
#pragma once

#include "ManualRouting.h"
#include "RoutingMenu.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class PedalBarKeyboard : public juce::Component, public juce::MidiKeyboardState::Listener {
public:
    // The state must outlive the board.
    PedalBarKeyboard(juce::MidiKeyboardState& state, int lowestNote, int highestNote);
    ~PedalBarKeyboard() override;

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void handleNoteOn(juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;
    void handleNoteOff(juce::MidiKeyboardState* source, int midiChannel, int midiNoteNumber, float velocity) override;

    // Shows the pedal routing menu asynchronously; nothing while configManager is null.
    void showContextMenu();
    juce::PopupMenu buildContextMenu();
    void handleMenuResult(int result);

    // The key whose slot (key plus the gap after it) holds local x, or -1.
    int getKeyAt(float x) const;
    // Left edge of key i.
    float getKeyX(int key) const;
    bool isBlackKey(int key) const;

    // Called with 2 after a routing change was saved.
    std::function<void(int)> onConfigurationChanged;

    const int lowestNote;
    const int highestNote;
    const int numKeys;
    const float keyWidth = 12.5f;
    std::vector<bool> keyLit;
    std::vector<float> keyGaps;
    // Not owned; null means no menu.
    ManualRouting* configManager = nullptr;
    // White, white pressed, black, black pressed; drawn stretched when present.
    juce::Image keyImages[4];

private:
    static constexpr int pedalManual = 2;  // the routing record the menu edits

    void press(int key);
    void release(int key);

    juce::MidiKeyboardState& state;
    RoutingMenu routingMenu = RoutingMenu::forPedal();
    int heldKey = -1;           // the key the mouse pressed or glided to
    bool isPopupGesture = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PedalBarKeyboard)
};
