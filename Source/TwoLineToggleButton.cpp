#include "TwoLineToggleButton.h"

TwoLineToggleButton::TwoLineToggleButton(const juce::String& first, const juce::String& second, float height)
    : firstLine(first), secondLine(second), textHeight(height)
{
    setButtonText({});
    setClickingTogglesState(true);
}

TwoLineToggleButton::~TwoLineToggleButton() = default;

void TwoLineToggleButton::paintButton(juce::Graphics& g, bool, bool)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour(getToggleState() ? juce::Colour(0xffd3d3d3) : juce::Colours::white);
    g.fillRect(b);
    g.setColour(juce::Colours::black);
    g.drawRect(b, 2.0f);

    const float w = juce::jmax(0.0f, b.getWidth() - 4.0f);
    const float h = juce::jmax(0.0f, b.getHeight() - 4.0f) * 0.5f;
    g.setFont(juce::Font(textHeight));
    g.drawText(firstLine, juce::Rectangle<float>(b.getX() + 2.0f, b.getY() + 2.0f, w, h),
               juce::Justification::centred, true);
    g.drawText(secondLine, juce::Rectangle<float>(b.getX() + 2.0f, b.getY() + 2.0f + h, w, h),
               juce::Justification::centred, true);
}
