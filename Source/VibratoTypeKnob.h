// The vibrato/chorus selector: six positions 0..5 (V1, C1, V2, C2, V3, C3 as
// the facade plays them), 57.6 degrees apart, starting at 0.
#pragma once

#include "PictureKnob.h"

class VibratoTypeKnob : public PictureKnob {
public:
    explicit VibratoTypeKnob(const juce::String& label);
    ~VibratoTypeKnob() override;

protected:
    // Dark disc, orange pie from the start to the value, silver pointer.
    void drawSubstitute(juce::Graphics& g, juce::Rectangle<int> knobArea) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VibratoTypeKnob)
};
