// Test entry for the application's tests: JUCE's GUI side is initialised once
// for the process, and message boxes are recorded instead of shown.
#include "RecordedBoxes.h"
#include "WindowManagerAtoms.h"
#include "common/Scheduler.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// One of the displays of scripts/with-displays that no other test holds:
// each is held by a lock on its file in CORVANTHE_DISPLAY_LOCKS for as long
// as the process lives. No more tests run at a time than there are displays,
// so one is free; should none be, the first is waited for. Without them,
// DISPLAY stays as given.
void takeAFreeDisplay()
{
    const char* displays = std::getenv("CORVANTHE_DISPLAYS");
    const char* locks = std::getenv("CORVANTHE_DISPLAY_LOCKS");
    if (displays == nullptr || locks == nullptr)
        return;
    auto lockOf = [locks](const std::string& display) {
        return open((std::string(locks) + "/" + display.substr(1)).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    };
    std::istringstream list(displays);
    std::string display, first;
    while (list >> display) {
        if (first.empty())
            first = display;
        const int lock = lockOf(display);
        if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0) {
            setenv("DISPLAY", display.c_str(), 1);
            return;
        }
        if (lock >= 0)
            close(lock);
    }
    if (const int lock = first.empty() ? -1 : lockOf(first); lock >= 0 && flock(lock, LOCK_EX) == 0)
        setenv("DISPLAY", first.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    takeAFreeDisplay();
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
