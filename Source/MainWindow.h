// The application's one window: native title bar, not resizable, holding the
// console at its own size. The keyboard focus it is given itself goes on to
// the component inside that had it last, or to the console, which has it
// from the start so its keys work without a click. The window manager is
// told its one size, so a resize it is asked for cannot cut the console.
#pragma once

#include "common/WindowLimits.h"
#include "common/Windows.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CorvantheAudioEngine;
class CorvantheUIComponent;
class Scheduler;

class MainWindow : public juce::DocumentWindow, private juce::FocusChangeListener {
public:
    MainWindow(const juce::String& name, CorvantheAudioEngine& engine, Scheduler& scheduler);
    ~MainWindow() override;

    void closeButtonPressed() override;

private:
    void globalFocusChanged(juce::Component* focused) override;
    // When the system gives the window its focus back after JUCE's own focus
    // went to another window first (a box took it, then closed), JUCE knows
    // no component inside to return it to and gives it to the window itself,
    // where typed keys play nothing. At launch none inside has had it yet.
    void focusGained(FocusChangeType cause) override;
    void focusOfChildComponentChanged(FocusChangeType) override { Windows::keysMovedInside(*this); }

    CorvantheAudioEngine& engine;
    juce::Component::SafePointer<CorvantheUIComponent> console;  // the content, owned by the window
    bool focusWasInside = false;
    std::unique_ptr<WindowLimits> limits;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
};
