/*
 * Sends each request to dismiss the window through hide, with Escape doing so only if the
 * constructor's flag allowed it; otherwise the key is reported as not handled.
 */
#include "HidingDialogWindow.h"

#include "common/Windows.h"

HidingDialogWindow::HidingDialogWindow(const juce::String& title, juce::Colour background,
                                       bool escapeKeyTriggersCloseButton, bool addToDesktop)
    : juce::DialogWindow(title, background, escapeKeyTriggersCloseButton, addToDesktop),
      escapeCloses(escapeKeyTriggersCloseButton)
{
}

void HidingDialogWindow::hide() { Windows::close(*this); }

bool HidingDialogWindow::escapeKeyPressed()
{
    if (!escapeCloses)
        return false;
    hide();
    return true;
}
