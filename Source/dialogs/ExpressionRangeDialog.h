// The expression pedal's range: a minimum and a maximum MIDI value (0-127).
// It edits values only and never closes itself: the owner reads the two
// sliders (as whole numbers) when onSave fires, which it does only for a
// range whose maximum is not below its minimum.
#pragma once

#include "LanguageManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

class ExpressionRangeDialog : public juce::Component {
public:
    // Every text is fixed; the language manager is taken as every dialog takes it.
    ExpressionRangeDialog(LanguageManager& languageManager, int currentMin, int currentMax);
    ~ExpressionRangeDialog() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Shows the error and disables Save exactly when the maximum is below the
    // minimum; true when the range is valid.
    bool validate();

    std::function<void()> onSave;
    std::function<void()> onCancel;

    juce::Slider minSlider, maxSlider;

    // For the owner's tests.
    juce::Button& getSaveButton() { return saveButton; }
    juce::Button& getCancelButton() { return cancelButton; }
    const juce::Label& getErrorLabel() const { return errorLabel; }
    const juce::Label& getMinValueLabel() const { return minValueLabel; }
    const juce::Label& getMaxValueLabel() const { return maxValueLabel; }

private:
    void updateValueLabels();
    void valueChanged();

    juce::Label minLabel { {}, "Minimum:" }, maxLabel { {}, "Maximum:" };
    juce::Label minValueLabel, maxValueLabel;
    juce::Label errorLabel { {}, "Error: Min must be <= Max" };
    juce::TextButton saveButton { "Save" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ExpressionRangeDialog)
};
