// The "MIDI Controls Configuration" window. Closing it only hides it; its
// owner builds a fresh one the next time it is opened.
#pragma once

#include "ControlsPage.h"

class ControlsWindow : public juce::DocumentWindow {
public:
    explicit ControlsWindow(MidiLearnManager& learnManager);
    ~ControlsWindow() override;

    ControlsPage& getPage() { return page; }
    void closeButtonPressed() override;

private:
    ControlsPage page;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControlsWindow)
};
