#include "CustomMidiKeyboard.h"

CustomMidiKeyboard::CustomMidiKeyboard(juce::MidiKeyboardState& state, Orientation orientation)
    : PopupClicksIgnored(state, orientation), KeyboardRoutingMenu(*this, RoutingMenu::forManual()),
      relight(*this, state)
{
}

CustomMidiKeyboard::~CustomMidiKeyboard() = default;

void CustomMidiKeyboard::mouseDown(const juce::MouseEvent& e)
{
    PopupClicksIgnored::mouseDown(e);
    if (e.mods.isPopupMenu())
        showContextMenu();
}
