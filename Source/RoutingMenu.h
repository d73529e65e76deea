// What an on-screen keyboard's routing menu holds and does: MIDI channel, octave
// transpose, MIDI device, lowest and highest note of one division, and a reset.
// It keeps the device list it showed, so a choice stores the name that was on
// screen even when the inputs changed while the menu was open.
#pragma once

#include "ManualRouting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class RoutingMenu {
public:
    // The note choices of the two split submenus.
    RoutingMenu(std::vector<int> noteMinChoices, std::vector<int> noteMaxChoices);
    RoutingMenu(RoutingMenu&&) = default;

    // The menu for the division's record, ticks from its current values.
    juce::PopupMenu build(const ManualRouting& routing, int manual);
    // Applies a chosen item (0: dismissed, nothing happens) and saves;
    // true when something was stored and saved.
    bool apply(ManualRouting& routing, int manual, int result);

    // The manuals' and the pedal board's choices.
    static RoutingMenu forManual();
    static RoutingMenu forPedal();

    enum ItemBase {
        channelItems = 100,
        transposeItems = 200,  // + 2 + transpose
        deviceItems = 300,
        noteMinItems = 400,
        noteMaxItems = 500,
        resetItem = 1000
    };

private:
    std::vector<int> noteMinChoices;
    std::vector<int> noteMaxChoices;
    juce::StringArray shownDevices;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RoutingMenu)
};
