// A toggle button that draws two lines of black text on a white (off) or
// light grey (on) face with a 2 px black border. Clicking toggles it; a popup
// click leaves it alone.
#pragma once

#include "PopupClicksIgnored.h"

#include <juce_gui_basics/juce_gui_basics.h>

class TwoLineToggleButton : public PopupClicksIgnored<juce::ToggleButton> {
public:
    TwoLineToggleButton(const juce::String& firstLine, const juce::String& secondLine, float textHeight);
    ~TwoLineToggleButton() override;

    void paintButton(juce::Graphics& g, bool isMouseOver, bool isButtonDown) override;

    // The two lines' boxes, inside the border with a pixel of room each side,
    // and their one type: the size asked for, or smaller where a line would
    // otherwise touch the border.
    juce::Rectangle<float> getLineArea(int line) const;
    juce::Font getTextFont() const;

    juce::String firstLine;
    juce::String secondLine;

private:
    float textHeight;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TwoLineToggleButton)
};
