// A percussion tab of the console ("Perc" / "On/Off", "Vol" / "N/S", ...).
#pragma once

#include "TwoLineToggleButton.h"

class PercussionButtonComponent : public TwoLineToggleButton {
public:
    PercussionButtonComponent(const juce::String& firstLine, const juce::String& secondLine);
    ~PercussionButtonComponent() override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PercussionButtonComponent)
};
