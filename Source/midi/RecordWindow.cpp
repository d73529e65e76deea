#include "RecordWindow.h"

#include "common/Windows.h"

RecordWindow::RecordWindow(std::unique_ptr<RecordPage> ownedPage)
    : juce::DocumentWindow("MIDI Recorder", juce::Colours::darkgrey, juce::DocumentWindow::allButtons),
      page(ownedPage.get())
{
    setUsingNativeTitleBar(true);
    setContentOwned(ownedPage.release(), true);
    setResizable(false, false);
    centreWithSize(500, 400);
}

RecordWindow::~RecordWindow() = default;

void RecordWindow::closeButtonPressed()
{
    page->windowClosing();
    Windows::close(*this);
    // Last: nothing of the window is touched once the owner had its say.
    if (onClose)
        onClose();
}
