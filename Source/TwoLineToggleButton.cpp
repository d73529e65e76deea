/*
 * Paints the face, border and two lines itself, with both lines in one font fitted to the width
 * getLineArea gives.
 */
#include "TwoLineToggleButton.h"

#include "common/FittedText.h"

namespace {
constexpr float borderWidth = 2.0f;
constexpr float textMargin = 1.0f;
}

TwoLineToggleButton::TwoLineToggleButton(const juce::String& first, const juce::String& second, float height)
    : firstLine(first), secondLine(second), textHeight(height)
{
    // The base's own text stays empty, since the lines are kept in separate members.
    setButtonText({});
    setClickingTogglesState(true);
}

TwoLineToggleButton::~TwoLineToggleButton() = default;

juce::Rectangle<float> TwoLineToggleButton::getLineArea(int line) const
{
    const auto b = getLocalBounds().toFloat();
    const float w = juce::jmax(0.0f, b.getWidth() - 2.0f * (borderWidth + textMargin));
    const float h = juce::jmax(0.0f, b.getHeight() - 2.0f * borderWidth) * 0.5f;
    return { b.getX() + borderWidth + textMargin, b.getY() + borderWidth + static_cast<float>(line) * h, w, h };
}

juce::Font TwoLineToggleButton::getTextFont() const
{
    return FittedText::fontFor(juce::StringArray { firstLine, secondLine }, textHeight, getLineArea(0).getWidth());
}

void TwoLineToggleButton::paintButton(juce::Graphics& g, bool, bool)
{
    const auto b = getLocalBounds().toFloat();
    g.setColour(getToggleState() ? juce::Colour(0xffd3d3d3) : juce::Colours::white);
    g.fillRect(b);
    g.setColour(juce::Colours::black);
    g.drawRect(b, borderWidth);

    g.setFont(getTextFont());
    g.drawText(firstLine, getLineArea(0), juce::Justification::centred, true);
    g.drawText(secondLine, getLineArea(1), juce::Justification::centred, true);
}
