/*
 * Stacks control rows under a title bar. Rows arrive one at a time through addRow, and resized
 * places them downward at a fixed height.
 */
#include "ControlCategory.h"

ControlCategory::ControlCategory(const juce::String& title) : title(title)
{
    titleLabel.setText(title, juce::dontSendNotification);
    titleLabel.setFont(juce::Font(16.0f, juce::Font::bold));
    titleLabel.setJustificationType(juce::Justification::centredLeft);
    addAndMakeVisible(titleLabel);
}

ControlCategory::~ControlCategory() = default;

void ControlCategory::addRow(std::unique_ptr<ControlRow> row)
{
    addAndMakeVisible(*row);
    // The array deletes its rows, so the unique_ptr gives up ownership here.
    rows.add(row.release());
}

void ControlCategory::resized()
{
    titleLabel.setBounds(10, 0, getWidth() - 20, titleHeight);
    // Rows start under the title bar, so the third one sits at 30 + 2 * 25 = 80.
    int y = titleHeight;
    for (auto* row : rows) {
        row->setBounds(5, y, getWidth() - 10, rowHeight);
        y += rowHeight;
    }
}

void ControlCategory::paint(juce::Graphics& g)
{
    g.setColour(juce::Colours::darkgrey);
    g.fillRect(0, 0, getWidth(), titleHeight);
    g.setColour(juce::Colours::black);
    g.drawRect(getLocalBounds(), 1);
}
