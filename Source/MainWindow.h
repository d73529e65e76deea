// The application's one window: native title bar, not resizable, holding the
// console at its own size.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CorvantheAudioEngine;
class Scheduler;

class MainWindow : public juce::DocumentWindow {
public:
    MainWindow(const juce::String& name, CorvantheAudioEngine& engine, Scheduler& scheduler);

    void closeButtonPressed() override;

private:
    CorvantheAudioEngine& engine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
};
