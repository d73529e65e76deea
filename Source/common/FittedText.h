// Type sizes that make a widget's own texts fit the room it has: the size the
// widget asks for, lowered in half-point steps until the widest text fits.
// A smaller face stays whole and readable, where an ellipsis would hide the
// very figures the player reads.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace FittedText {

inline float widestLine(const juce::StringArray& texts, const juce::Font& font)
{
    float widest = 0.0f;
    for (const auto& text : texts)
        for (const auto& line : juce::StringArray::fromLines(text))
            widest = juce::jmax(widest, font.getStringWidthFloat(line));
    return widest;
}

// Never below minimumHeight: past that a text is clipped rather than made unreadable.
inline juce::Font fontFor(const juce::StringArray& texts, float height, float width, float minimumHeight = 7.0f)
{
    juce::Font font(height);
    while (font.getHeight() - 0.5f >= minimumHeight && widestLine(texts, font) > width)
        font = font.withHeight(font.getHeight() - 0.5f);
    return font;
}

inline juce::Font fontFor(const juce::String& text, float height, float width, float minimumHeight = 7.0f)
{
    return fontFor(juce::StringArray(text), height, width, minimumHeight);
}

} // namespace FittedText
