/*
 * Builds the window around the console and registers it for focus notices. Two paths handle focus:
 * globalFocusChanged watches for its return from outside the window, while focusGained passes on
 * focus that the window itself received. Closing only asks the application to quit.
 */
#include "MainWindow.h"

#include "CorvantheUIComponent.h"
#include "common/Windows.h"

MainWindow::MainWindow(const juce::String& name, CorvantheAudioEngine& e, Scheduler& scheduler)
    : DocumentWindow(name,
                     juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
                     DocumentWindow::allButtons, true),
      engine(e)
{
    setUsingNativeTitleBar(true);
    setResizable(false, false);
    auto ownConsole = std::make_unique<CorvantheUIComponent>(&engine, scheduler);
    // Kept before release() gives up the pointer; from the next call on, the window owns and
    // deletes the console.
    console = ownConsole.get();
    setContentOwned(ownConsole.release(), true);
    // Centring comes after the content is set, because that call has just sized the window to the
    // console.
    centreWithSize(getWidth(), getHeight());
    limits = std::make_unique<WindowLimits>(*this);
    Windows::setMainWindow(this);
    Windows::open(*this);
    juce::Desktop::getInstance().addFocusChangeListener(this);
    Windows::giveFocus(*console);
}

// The desktop keeps a plain pointer to the listener, so it must be removed before the window is
// gone.
MainWindow::~MainWindow() { juce::Desktop::getInstance().removeFocusChangeListener(this); }

void MainWindow::closeButtonPressed()
{
    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void MainWindow::globalFocusChanged(juce::Component* focused)
{
    // No focused component at all counts as outside.
    const bool inside = focused != nullptr && (focused == this || isParentOf(focused));
    // Back from a box opened from a menu: the menu's name is lit by where the
    // pointer was when its item was chosen, until the bar looks again.
    if (inside && !focusWasInside && console != nullptr)
        console->getMenuBar().postCommandMessage(0);
    focusWasInside = inside;
}

void MainWindow::focusGained(FocusChangeType) { Windows::passKeysOnInside(*this); }
