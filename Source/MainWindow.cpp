#include "MainWindow.h"

#include "CorvantheUIComponent.h"

MainWindow::MainWindow(const juce::String& name, CorvantheAudioEngine& e, Scheduler& scheduler)
    : DocumentWindow(name,
                     juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
                     DocumentWindow::allButtons, true),
      engine(e)
{
    setUsingNativeTitleBar(true);
    setResizable(false, false);
    setContentOwned(std::make_unique<CorvantheUIComponent>(&engine, scheduler).release(), true);
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
}

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
