// A vibrato switch of the console ("Vib" / "Upper", "Vib" / "Lower").
#pragma once

#include "TwoLineToggleButton.h"

class VibButtonComponent : public TwoLineToggleButton {
public:
    VibButtonComponent(const juce::String& firstLine, const juce::String& secondLine);
    ~VibButtonComponent() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VibButtonComponent)
};
