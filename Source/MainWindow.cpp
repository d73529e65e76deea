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
    juce::Desktop::getInstance().addFocusChangeListener(this);
}

MainWindow::~MainWindow() { juce::Desktop::getInstance().removeFocusChangeListener(this); }

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void MainWindow::globalFocusChanged(juce::Component* focused)
{
    if (focused != nullptr && focused != this && isParentOf(focused))
        lastFocusedInside = focused;
}

void MainWindow::focusGained(FocusChangeType)
{
    if (lastFocusedInside != nullptr && lastFocusedInside->isShowing() && lastFocusedInside->getWantsKeyboardFocus())
        lastFocusedInside->grabKeyboardFocus();
}
