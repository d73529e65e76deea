// A dialog window whose close button, and Escape when it triggers the close
// button, only hide it and end its modal state. No callback runs; the owner
// deletes the window when it chooses (JUCE's own close button would only assert).
// It opens through the window model (common/Windows.h) like every window.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HidingDialogWindow : public juce::DialogWindow {
public:
    HidingDialogWindow(const juce::String& title, juce::Colour background, bool escapeKeyTriggersCloseButton,
                       bool addToDesktop = true);

    // Hides the window and leaves the modal state at once, for the close
    // button, Escape and owners that close the window themselves.
    void hide();

    void closeButtonPressed() override { hide(); }
    bool escapeKeyPressed() override;

private:
    const bool escapeCloses;  // JUCE keeps its own copy private

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HidingDialogWindow)
};
