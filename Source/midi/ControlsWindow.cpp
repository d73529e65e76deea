#include "ControlsWindow.h"

ControlsWindow::ControlsWindow(MidiLearnManager& learnManager)
    : juce::DocumentWindow("MIDI Controls Configuration", juce::Colours::darkgrey, juce::DocumentWindow::allButtons),
      page(learnManager)
{
    setUsingNativeTitleBar(false);
    setContentNonOwned(&page, true);
    centreWithSize(750, 600);
    setVisible(true);
    setAlwaysOnTop(false);
    setResizable(true, false);
}

ControlsWindow::~ControlsWindow() { clearContentComponent(); }

void ControlsWindow::closeButtonPressed() { setVisible(false); }
