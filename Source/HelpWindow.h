// The short help text in a window of its own; the close button hides it.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class HelpWindow : public juce::DocumentWindow {
public:
    HelpWindow();
    void closeButtonPressed() override { setVisible(false); }

    static const juce::String helpText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HelpWindow)
};
