// Whether a label shows its whole text: each line no wider than the box less
// its border, in the label's own font, and no more lines than whole font
// heights fit (Label draws the rest squeezed onto fewer lines).
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

inline ::testing::AssertionResult labelFits(const juce::Label& label)
{
    const auto font = label.getFont();
    const auto area = label.getBorderSize().subtractedFrom(label.getLocalBounds());
    const auto lines = juce::StringArray::fromLines(label.getText());
    const int roomForLines = juce::jmax(1, static_cast<int>(static_cast<float>(area.getHeight()) / font.getHeight()));
    if (lines.size() > roomForLines)
        return ::testing::AssertionFailure() << '"' << label.getText() << "\": " << lines.size() << " lines, room for "
                                             << roomForLines << " at " << font.getHeight() << " px";
    for (const auto& line : lines)
        if (font.getStringWidthFloat(line) > static_cast<float>(area.getWidth()))
            return ::testing::AssertionFailure() << '"' << line << "\" is " << font.getStringWidthFloat(line)
                                                 << " px wide, room for " << area.getWidth();
    return ::testing::AssertionSuccess();
}
