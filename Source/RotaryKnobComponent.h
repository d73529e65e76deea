// A console knob with whole values 0..127, at 0 until placed (the console
// places it where its control starts). A click never makes it jump; dragging is never velocity-sensitive.
#pragma once

#include "PictureKnob.h"

class RotaryKnobComponent : public PictureKnob {
public:
    explicit RotaryKnobComponent(const juce::String& label);
    ~RotaryKnobComponent() override;

protected:
    // The look-and-feel's own rotary slider in the knob area.
    void drawSubstitute(juce::Graphics& g, juce::Rectangle<int> knobArea) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(RotaryKnobComponent)
};
