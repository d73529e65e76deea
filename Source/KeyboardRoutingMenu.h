// The right-click routing menu of an on-screen keyboard, as one of the
// keyboard's bases: it edits the keyboard's routing record and saves it at
// once. The menu shows asynchronously; its choice acts on the routing the
// keyboard points at when the choice comes, and only while the keyboard exists.
#pragma once

#include "ManualRouting.h"
#include "RoutingMenu.h"

#include <functional>

class KeyboardRoutingMenu {
public:
    virtual ~KeyboardRoutingMenu();

    // Shows the menu asynchronously; nothing while configManager is null.
    void showContextMenu();
    // The menu showContextMenu shows (remembering its device list).
    juce::PopupMenu buildContextMenu();
    // What a menu choice does: stores it, saves, then onConfigurationChanged.
    void handleMenuResult(int result);

    // Called with the edited record's number after a routing change was saved.
    std::function<void(int)> onConfigurationChanged;
    // Not owned; null means no menu.
    ManualRouting* configManager = nullptr;

protected:
    // The keyboard, which owns this base.
    KeyboardRoutingMenu(juce::Component& keyboard, RoutingMenu choices);

    // The record the menu edits: 0 upper, 1 lower, 2 pedal.
    virtual int getRoutedManual() const = 0;

private:
    juce::Component& keyboard;
    RoutingMenu routingMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(KeyboardRoutingMenu)
};
