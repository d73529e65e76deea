#include "CustomMidiKeyboard.h"

CustomMidiKeyboard::CustomMidiKeyboard(juce::MidiKeyboardState& state, Orientation orientation)
    : PopupClicksIgnored(state, orientation), KeyboardRoutingMenu(*this, RoutingMenu::forManual()),
      relight(*this, state)
{
    // Middle C is C4, as the routing menu and every other note name of the organ say.
    setOctaveForMiddleC(4);
}

CustomMidiKeyboard::~CustomMidiKeyboard() = default;

void CustomMidiKeyboard::mouseDown(const juce::MouseEvent& e)
{
    PopupClicksIgnored::mouseDown(e);
    if (e.mods.isPopupMenu())
        showContextMenu();
}
