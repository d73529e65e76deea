#include "ControlsWindow.h"

#include "common/Windows.h"

ControlsWindow::ControlsWindow(MidiLearnManager& learnManager)
    : juce::DocumentWindow("MIDI Controls Configuration", juce::Colours::darkgrey, juce::DocumentWindow::allButtons),
      page(learnManager)
{
    setUsingNativeTitleBar(false);
    // Resizable first: the border it adds would otherwise grow the window
    // that fits its content after it was centred at its size.
    setResizable(true, false);
    setContentNonOwned(&page, true);
    centreWithSize(750, 600);
}

ControlsWindow::~ControlsWindow() { clearContentComponent(); }

void ControlsWindow::closeButtonPressed() { Windows::close(*this); }
