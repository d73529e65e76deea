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
    juce::Component::SafePointer<CustomMidiKeyboard> self(this);
    buildContextMenu().showMenuAsync(juce::PopupMenu::Options(), [self](int result) {
        if (self != nullptr)
            self->handleMenuResult(result);
    });
}

void CustomMidiKeyboard::handleMenuResult(int result)
{
    if (configManager == nullptr || !routingMenu.apply(*configManager, manual, result))
        return;
    if (onConfigurationChanged)
        onConfigurationChanged(manual);
}
