// Layout and look shared by the settings dialogs.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace DialogLayout {

// A labelled slider row: the name at the left, the value at the right edge,
// the slider from `gap` right of the name to `valueGap` left of the value.
inline void layoutValueRow(juce::Rectangle<int> row, juce::Component& name, juce::Component& slider,
                           juce::Component& value, int nameWidth = 80, int valueWidth = 50, int gap = 10,
                           int valueGap = 0)
{
    name.setBounds(row.removeFromLeft(nameWidth));
    value.setBounds(row.removeFromRight(valueWidth));
    row.removeFromLeft(gap);
    row.removeFromRight(valueGap);
    slider.setBounds(row);
}

// The dark vertical gradient behind the effect and expression dialogs.
inline void fillDialogBackground(juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(0xff2a2a2a), static_cast<float>(area.getY()),
                                                     juce::Colour(0xff1a1a1a), static_cast<float>(area.getBottom())));
    g.fillRect(area);
}

// The expression dialogs' green Save and grey Cancel buttons, children of
// the dialog that owns them and the two callbacks. Save reports only what
// passes the dialog's check.
inline void addSaveAndCancel(juce::Component& owner, juce::TextButton& save, juce::TextButton& cancel,
                             std::function<bool()> isValid, const std::function<void()>& onSave,
                             const std::function<void()>& onCancel)
{
    save.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff4caf50));
    save.onClick = [isValid = std::move(isValid), report = &onSave] {
        if (isValid() && *report)
            (*report)();
    };
    cancel.setColour(juce::TextButton::buttonColourId, juce::Colour(0xff757575));
    cancel.onClick = [report = &onCancel] {
        if (*report)
            (*report)();
    };
    owner.addAndMakeVisible(save);
    owner.addAndMakeVisible(cancel);
}

} // namespace DialogLayout
