/*
 * Holds the inputs of the last listing and the ticks as row numbers into it, so a new listing
 * drops every tick. To carry a choice across one, findRows turns stored positions, names and
 * identifiers into rows of the current listing, which setSelectedDevices can then tick. Only
 * toggleRow calls onTicksChanged.
 */
#include "MidiInputListBoxModel.h"

MidiInputListBoxModel::MidiInputListBoxModel(LanguageManager&, DeviceList list) : listDevices(std::move(list))
{
    refreshMidiDevices();
}

MidiInputListBoxModel::~MidiInputListBoxModel() = default;

void MidiInputListBoxModel::refreshMidiDevices()
{
    devices = listDevices ? listDevices() : juce::Array<juce::MidiDeviceInfo>();
    tickedRows.clear();
}

void MidiInputListBoxModel::setSelectedDevices(const juce::Array<int>& rows)
{
    // Rows outside the listing are dropped here, so the getters can index devices by tick without
    // a check.
    tickedRows.clear();
    for (int row : rows)
        if (juce::isPositiveAndBelow(row, devices.size()))
            tickedRows.add(row);
}

juce::StringArray MidiInputListBoxModel::getSelectedDeviceNames() const
{
    juce::StringArray names;
    for (int row : tickedRows)
        names.add(devices[row].name);
    return names;
}

juce::Array<juce::MidiDeviceInfo> MidiInputListBoxModel::getSelectedDevices() const
{
    juce::Array<juce::MidiDeviceInfo> selected;
    for (int row : tickedRows)
        selected.add(devices[row]);
    return selected;
}

juce::Array<int> MidiInputListBoxModel::findRows(const juce::Array<int>& storedIds, const juce::StringArray& storedNames,
                                                 const juce::StringArray& storedIdentifiers) const
{
    // Each stored input claims at most one row; one that finds none is left out, so the result can
    // be shorter than storedIds.
    juce::Array<int> rows;
    const auto isFree = [&](int row) { return juce::isPositiveAndBelow(row, devices.size()) && !rows.contains(row); };
    for (int i = 0; i < storedIds.size(); ++i) {
        // A StringArray gives an empty string past its end, so names and identifiers may be fewer
        // than the ids.
        const auto name = storedNames[i];
        int row = storedIds[i];
        // The identifier first: it survives renames and reordering.
        if (const auto identifier = storedIdentifiers[i]; identifier.isNotEmpty()) {
            for (int k = 0; k < devices.size(); ++k)
                if (isFree(k) && devices[k].identifier == identifier) {
                    rows.add(k);
                    // Marks the input as placed, since the break leaves only the inner loop.
                    row = -2;
                    break;
                }
            if (row == -2)
                continue;
        }
        // With A and B listed, a stored position 0 named B fails at row 0 and is found at row 1.
        // Of two inputs sharing a name, the second takes the next free row. A name not found
        // leaves -1, not the old position.
        if (name.isNotEmpty() && !(isFree(row) && devices[row].name == name)) {
            row = -1;
            for (int k = 0; k < devices.size() && row < 0; ++k)
                if (isFree(k) && devices[k].name == name)
                    row = k;
        }
        if (isFree(row))
            rows.add(row);
    }
    return rows;
}

void MidiInputListBoxModel::toggleRow(int row)
{
    if (!juce::isPositiveAndBelow(row, devices.size()))
        return;
    if (tickedRows.contains(row))
        tickedRows.removeAllInstancesOf(row);
    else
        tickedRows.add(row);
    if (onTicksChanged)
        onTicksChanged();
}

void MidiInputListBoxModel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool)
{
    // A ListBox may also paint rows past the last one.
    if (!juce::isPositiveAndBelow(row, devices.size()))
        return;
    const bool ticked = tickedRows.contains(row);
    if (ticked)
        g.fillAll(juce::Colours::lightblue.withAlpha(0.25f));
    g.setColour(juce::Colours::grey);
    g.drawRect(4, height / 2 - 8, 16, 16, 1);
    if (ticked) {
        g.setColour(juce::Colour(0xff88aaff));
        g.fillRect(7, height / 2 - 5, 10, 10);
    }
    const auto& name = devices.getReference(row).name;
    g.setColour(juce::Colours::white);
    g.setFont(13.0f);
    g.drawText(name.isEmpty() ? juce::String("(Sans nom)") : name, 28, 0, width - 32, height,
               juce::Justification::centredLeft, true);
}
