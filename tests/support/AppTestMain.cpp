// Test entry for the application's tests: JUCE's GUI side is initialised once
// for the process, and message boxes are recorded instead of shown.
#include "RecordedBoxes.h"
#include "WindowManagerAtoms.h"
#include "common/Scheduler.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <string>

namespace {

// The display CTest gave this test when it runs the tests with a resource
// file of displays ("id:<number>,slots:1"): no other test runs on it.
void useTheDisplayGiven()
{
    if (std::getenv("CTEST_RESOURCE_GROUP_COUNT") == nullptr)
        return;
    const char* given = std::getenv("CTEST_RESOURCE_GROUP_0_DISPLAYS");
    if (given == nullptr)
        return;
    const std::string text = given;
    const auto id = text.find("id:");
    if (id == std::string::npos)
        return;
    const auto number = text.substr(id + 3, text.find(',', id) - id - 3);
    setenv("DISPLAY", (":" + number).c_str(), 1);
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    useTheDisplayGiven();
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
