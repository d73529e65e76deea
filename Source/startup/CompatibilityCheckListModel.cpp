/*
 * Draws each requirement directly into its list row, with colours chosen from its met and critical
 * flags, and keeps no components for the rows.
 */
#include "CompatibilityCheckListModel.h"

void CompatibilityCheckListModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // A ListBox may ask for rows beyond the last one, to fill its empty space.
    if (row < 0 || row >= requirements.size())
        return;
    const auto& r = requirements.getReference(row);

    g.fillAll(selected ? juce::Colour(0xff404050) : row % 2 != 0 ? juce::Colour(0xff252530) : juce::Colour(0xff2a2a35));

    // Centred vertically: in a row 50 high the box starts at y = 15.
    const juce::Rectangle<int> markBox(10, (height - 20) / 2, 20, 20);
    if (r.met) {
        g.setColour(juce::Colours::limegreen);
        g.drawText(juce::String::charToString(0x2713), markBox, juce::Justification::centred);
    } else if (r.critical) {
        g.setColour(juce::Colours::red);
        g.drawText(juce::String::charToString(0x2717), markBox, juce::Justification::centred);
    } else {
        g.setColour(juce::Colours::yellow);
        g.drawText("!", markBox, juce::Justification::centred);
    }

    g.setColour(juce::Colours::white);
    g.setFont(14.0f);
    g.drawText(r.name, 40, 2, 200, height / 2, juce::Justification::centredLeft, true);

    g.setColour(r.met ? juce::Colours::lightgrey : r.critical ? juce::Colours::indianred : juce::Colours::khaki);
    g.setFont(12.0f);
    // The 50 is the 40 left of the text plus a right margin of 10.
    g.drawText(r.detail, 40, height / 2, width - 50, height / 2, juce::Justification::centredLeft, true);
}

juce::Component* CompatibilityCheckListModel::refreshComponentForRow(int, bool, juce::Component* existing)
{
    // Rows are painted, never made of components.
    delete existing;
    // JUCE hands over ownership of the old component, and null makes it call paintListBoxItem().
    return nullptr;
}
