#include "HidingDialogWindow.h"

#include "common/Windows.h"

HidingDialogWindow::HidingDialogWindow(const juce::String& title, juce::Colour background,
                                       bool escapeKeyTriggersCloseButton, bool addToDesktop)
    : juce::DialogWindow(title, background, escapeKeyTriggersCloseButton, addToDesktop),
      escapeCloses(escapeKeyTriggersCloseButton)
{
    // Whoever holds it, it gives the keys back as it hides.
    Windows::manage(*this);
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
