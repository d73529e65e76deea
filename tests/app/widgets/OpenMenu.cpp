/*
 * Searches the desktop's windows from the front for the open menu and hands it two key presses.
 */
#include "OpenMenu.h"

#include <juce_gui_basics/juce_gui_basics.h>

bool chooseLastItemOfOpenMenu()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = desktop.getNumComponents(); --i >= 0;) {
        auto* window = desktop.getComponent(i);
        // JUCE names its popup menu windows "menu".
        if (window != nullptr && window->getName() == "menu") {
            // With nothing highlighted, up wraps round to the last item.
            window->keyPressed(juce::KeyPress(juce::KeyPress::upKey));
            window->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
            return true;
        }
    }
    return false;
}
