#include "HidingDialogWindow.h"

HidingDialogWindow::HidingDialogWindow(const juce::String& title, juce::Colour background,
                                       bool escapeKeyTriggersCloseButton, bool addToDesktop)
    : juce::DialogWindow(title, background, escapeKeyTriggersCloseButton, addToDesktop),
      escapeCloses(escapeKeyTriggersCloseButton)
{
}

void HidingDialogWindow::hide()
{
    if (isCurrentlyModal(false))
        exitModalState(0);
    setVisible(false);
}

bool HidingDialogWindow::escapeKeyPressed()
{
    if (!escapeCloses)
        return false;
    hide();
    return true;
}
