#include "CustomMidiKeyboard.h"

CustomMidiKeyboard::CustomMidiKeyboard(juce::MidiKeyboardState& state, Orientation orientation)
    : PopupClicksIgnored(state, orientation)
{
}

CustomMidiKeyboard::~CustomMidiKeyboard() = default;

void CustomMidiKeyboard::mouseDown(const juce::MouseEvent& e)
{
    PopupClicksIgnored::mouseDown(e);
    if (e.mods.isPopupMenu())
        showContextMenu();
}

juce::PopupMenu CustomMidiKeyboard::buildContextMenu()
{
    if (configManager == nullptr)
        return {};
    return routingMenu.build(*configManager, manual);
}

void CustomMidiKeyboard::showContextMenu()
{
    if (configManager == nullptr)
        return;
    RoutingMenu::showAsync(buildContextMenu(), *this, [this](int result) { handleMenuResult(result); });
}

void CustomMidiKeyboard::handleMenuResult(int result)
{
    if (configManager == nullptr || !routingMenu.apply(*configManager, manual, result))
        return;
    if (onConfigurationChanged)
        onConfigurationChanged(manual);
}
