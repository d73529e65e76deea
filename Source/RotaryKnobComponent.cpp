/*
 * Sets the shared knob up for whole steps and supplies the drawing used when there is no picture.
 */
#include "RotaryKnobComponent.h"

RotaryKnobComponent::RotaryKnobComponent(const juce::String& label) : PictureKnob(label)
{
    setRange(0.0, 127.0, 1.0);
    setSliderSnapsToMousePosition(false);
    setVelocityBasedMode(false);
    // No modifier key switches velocity mode on.
    setVelocityModeParameters(1.0, 1, 0.0, false);
}

RotaryKnobComponent::~RotaryKnobComponent() = default;

void RotaryKnobComponent::drawSubstitute(juce::Graphics& g, juce::Rectangle<int> area)
{
    juce::Graphics::ScopedSaveState saved(g);
    // Clipping comes before the origin moves, while the area is still in the knob's coordinates;
    // the saved state undoes both on return.
    g.reduceClipRegion(area);
    g.setOrigin(area.getPosition());
    const auto n = static_cast<float>((getValue() - getMinimum()) / (getMaximum() - getMinimum()));
    getLookAndFeel().drawRotarySlider(g, 0, 0, area.getWidth(), area.getHeight(), n, startAngle, endAngle, *this);
}
