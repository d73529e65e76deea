// An on-screen manual: JUCE's horizontal key view of the manual's keyboard
// state (notes on channel 1, velocity from the click height, computer keys
// while focused), with a right-click menu that edits the manual's MIDI routing
// and saves it at once.
#pragma once

#include "ManualRouting.h"
#include "PopupClicksIgnored.h"
#include "RoutingMenu.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

class CustomMidiKeyboard : public PopupClicksIgnored<juce::MidiKeyboardComponent> {
public:
    CustomMidiKeyboard(juce::MidiKeyboardState& state, Orientation orientation);
    ~CustomMidiKeyboard() override;

    // A right click opens the routing menu and plays nothing.
    void mouseDown(const juce::MouseEvent& e) override;

    // Shows the menu asynchronously; nothing while configManager is null.
    void showContextMenu();
    // The menu showContextMenu shows (remembering its device list).
    juce::PopupMenu buildContextMenu();
    // What a menu choice does: stores it, saves, then onConfigurationChanged.
    void handleMenuResult(int result);

    // Called with `manual` after a routing change was saved.
    std::function<void(int)> onConfigurationChanged;
    // The record the menu edits: 0 upper, 1 lower, 2 pedal.
    int manual = 0;
    // Not owned; null means no menu.
    ManualRouting* configManager = nullptr;

private:
    RoutingMenu routingMenu = RoutingMenu::forManual();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CustomMidiKeyboard)
};
