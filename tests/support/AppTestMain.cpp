// Test entry for the application's tests: JUCE's GUI side is initialised once
// for the process, and message boxes are recorded instead of shown.
#include "RecordedBoxes.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace {
juce::JUCEApplicationBase* noApplication() { return nullptr; }
}

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // JUCE treats the process as a standalone application only when it has
    // an application factory (never called here). Without one it installs no
    // X error handlers, and Xlib's default handler ends the process on the
    // first error a bare Xvfb provokes (window-manager atoms it lacks).
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    MessageBoxes::setPresenter({});
    return result;
}
