// The short help text in a window of its own; its close buttons (the title
// bar's and its own) hide it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HelpWindow : public juce::DocumentWindow {
public:
    HelpWindow();
    void closeButtonPressed() override;

    static const juce::String helpText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HelpWindow)
};
