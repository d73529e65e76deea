// Test entry for the application's tests: JUCE's GUI side is initialised once
// for the process, and message boxes are recorded instead of shown.
#include "RecordedBoxes.h"
#include "WindowManagerAtoms.h"
#include "common/Scheduler.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    createWindowManagerAtoms();
    // Run as the organ runs, a stand-alone application: JUCE then handles X
    // errors as it does for the app.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    MessageBoxes::setPresenter({});
    // As the application does at quit: nothing waiting outlives JUCE.
    Scheduler::system().cancelPending();
    return result;
}
