#include "RecordWindow.h"

RecordWindow::RecordWindow(std::unique_ptr<RecordPage> ownedPage)
    : juce::DocumentWindow("MIDI Recorder", juce::Colours::darkgrey, juce::DocumentWindow::allButtons),
      page(ownedPage.get())
{
    setUsingNativeTitleBar(true);
    setContentOwned(ownedPage.release(), true);
    setResizable(false, false);
    centreWithSize(500, 400);
    setVisible(true);
}

RecordWindow::~RecordWindow() = default;

void RecordWindow::closeButtonPressed()
{
    page->windowClosing();
    setVisible(false);
    // Last: nothing of the window is touched once the owner had its say.
    if (onClose)
        onClose();
}
