/*
 * Passes both label lines to TwoLineToggleButton with a fixed 9.0f, adding no behaviour.
 */
#include "PercussionButtonComponent.h"

PercussionButtonComponent::PercussionButtonComponent(const juce::String& firstLine, const juce::String& secondLine)
    : TwoLineToggleButton(firstLine, secondLine, 9.0f)
{
}

PercussionButtonComponent::~PercussionButtonComponent() = default;
