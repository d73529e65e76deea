// Test entry for the application's tests: JUCE's GUI side is initialised once
// for the process, and message boxes are recorded instead of shown.
#include "BareXServer.h"
#include "RecordedBoxes.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    createWindowManagerAtoms();
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    MessageBoxes::setPresenter({});
    return result;
}
