// Paints the compatibility dialog's rows: a mark (met, critical, warning),
// the requirement's name and its measured value.
#pragma once

#include "SystemCompatibility.h"

#include <juce_gui_basics/juce_gui_basics.h>

class CompatibilityCheckListModel final : public juce::ListBoxModel {
public:
    // The list belongs to the dialog, which outlives the model.
    explicit CompatibilityCheckListModel(const juce::Array<SystemCompatibility::Requirement>& requirements)
        : requirements(requirements)
    {
    }

    int getNumRows() override { return requirements.size(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected) override;
    juce::Component* refreshComponentForRow(int row, bool selected, juce::Component* existing) override;

private:
    const juce::Array<SystemCompatibility::Requirement>& requirements;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CompatibilityCheckListModel)
};
