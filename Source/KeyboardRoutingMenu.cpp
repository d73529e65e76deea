/*
 * Builds the routing menu for the record the keyboard names, and applies the choice made in it.
 * The record number is asked for when the menu is built and again when the result arrives.
 */
#include "KeyboardRoutingMenu.h"

#include "common/Windows.h"

KeyboardRoutingMenu::KeyboardRoutingMenu(juce::Component& k, RoutingMenu choices)
    : keyboard(k), routingMenu(std::move(choices))
{
}

KeyboardRoutingMenu::~KeyboardRoutingMenu() = default;

juce::PopupMenu KeyboardRoutingMenu::buildContextMenu()
{
    if (configManager == nullptr)
        return {};
    return routingMenu.build(*configManager, getRoutedManual());
}

void KeyboardRoutingMenu::showContextMenu()
{
    if (configManager == nullptr)
        return;
    // This base lives and dies with the keyboard the pointer guards.
    juce::Component::SafePointer<juce::Component> guard(&keyboard);
    Windows::showMenu(buildContextMenu(), juce::PopupMenu::Options(), [this, guard](int result) {
        if (guard != nullptr)
            handleMenuResult(result);
    });
}

void KeyboardRoutingMenu::handleMenuResult(int result)
{
    const int manual = getRoutedManual();
    // configManager may have been cleared while the menu was open. When apply() returns false, no
    // change is reported.
    if (configManager == nullptr || !routingMenu.apply(*configManager, manual, result))
        return;
    if (onConfigurationChanged)
        onConfigurationChanged(manual);
}
