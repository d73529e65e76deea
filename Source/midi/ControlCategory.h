// A titled group of rows in the MIDI controls window.
#pragma once

#include "ControlRow.h"

class ControlCategory : public juce::Component {
public:
    explicit ControlCategory(const juce::String& title);
    ~ControlCategory() override;

    // Takes ownership of row, which must not be null. The row gets no bounds until resized next
    // runs.
    void addRow(std::unique_ptr<ControlRow> row);
    const juce::OwnedArray<ControlRow>& getRows() const { return rows; }
    const juce::String& getTitle() const { return title; }

    void paint(juce::Graphics& g) override;
    void resized() override;

    // ControlsPage works out a group's height from these two: 4 rows need 30 + 4 * 25 = 130
    // pixels.
    static constexpr int titleHeight = 30;
    static constexpr int rowHeight = 25;

private:
    const juce::String title;
    juce::Label titleLabel;
    juce::OwnedArray<ControlRow> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(ControlCategory)
};
