// The expression pedal's link to the high and mid bands of the output
// equaliser: for each band a switch and the band's value (0-10) at the
// pedal's minimum and at its maximum. It edits values only and never closes
// itself: the owner reads the two switches and four sliders when onSave
// fires, which it does only when no switched-on band has its maximum below
// its minimum.
#pragma once

#include "LanguageManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class ExpressionToEQDialog : public juce::Component {
public:
    // Every text is fixed; the language manager is taken as every dialog takes
    // it. expressionMax is only shown.
    ExpressionToEQDialog(LanguageManager& languageManager, bool highLinked, bool midLinked, float highMin,
                         float highMax, float midMin, float midMax, int expressionMax);
    ~ExpressionToEQDialog() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Shows each band's error and enables Save; true when neither band is invalid.
    bool validate();

    // A value label's two lines: the band value, and the band's gain in dB
    // (3 dB per step on the high band, 2 on the mid band, 0 dB at 5).
    static juce::String valueText(float value, bool highBand);

    std::function<void()> onSave;
    std::function<void()> onCancel;

    juce::ToggleButton highBandToggle { "Control High Band" }, midBandToggle { "Control Mid Band" };
    juce::Slider highMinSlider, highMaxSlider, midMinSlider, midMaxSlider;

    // For the owner's tests.
    juce::Button& getSaveButton() { return saveButton; }
    juce::Button& getCancelButton() { return cancelButton; }
    const juce::Label& getHighErrorLabel() const { return highErrorLabel; }
    const juce::Label& getMidErrorLabel() const { return midErrorLabel; }
    // 0 high minimum, 1 high maximum, 2 mid minimum, 3 mid maximum.
    const juce::Label& getValueLabel(int index) const { return *valueLabels[index]; }
    juce::String getSubtitle() const;

private:
    void updateValueLabels();
    void changed();

    const int expressionMax;
    juce::Label highMinLabel { {}, "HIGH Min:" }, highMaxLabel { {}, "HIGH Max:" };
    juce::Label midMinLabel { {}, "MID Min:" }, midMaxLabel { {}, "MID Max:" };
    juce::Label highMinValue, highMaxValue, midMinValue, midMaxValue;
    const std::array<juce::Label*, 4> valueLabels { &highMinValue, &highMaxValue, &midMinValue, &midMaxValue };
    juce::Label highErrorLabel, midErrorLabel;
    juce::TextButton saveButton { "Save" }, cancelButton { "Cancel" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ExpressionToEQDialog)
};
