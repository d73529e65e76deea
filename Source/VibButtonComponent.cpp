/*
 * Fixes the text height of a two-line toggle button at 10.
 */
#include "VibButtonComponent.h"

VibButtonComponent::VibButtonComponent(const juce::String& firstLine, const juce::String& secondLine)
    : TwoLineToggleButton(firstLine, secondLine, 10.0f)
{
}

VibButtonComponent::~VibButtonComponent() = default;
