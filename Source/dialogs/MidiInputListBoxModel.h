// The MIDI inputs listed with tick boxes: the devices as the system lists
// them, and the rows ticked, in the order they were ticked.
#pragma once

#include "LanguageManager.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MidiInputListBoxModel : public juce::ListBoxModel {
public:
    using DeviceList = std::function<juce::Array<juce::MidiDeviceInfo>()>;

    // No text of the list comes from the language manager. Lists the devices.
    MidiInputListBoxModel(LanguageManager& languageManager, DeviceList listDevices);
    ~MidiInputListBoxModel() override;

    // Lists the devices again and clears every tick.
    void refreshMidiDevices();
    // Clears the ticks, then ticks each listed row given, in order.
    void setSelectedDevices(const juce::Array<int>& rows);
    const juce::Array<int>& getSelectedRows() const { return tickedRows; }
    juce::StringArray getSelectedDeviceNames() const;
    juce::Array<juce::MidiDeviceInfo> getSelectedDevices() const;
    const juce::Array<juce::MidiDeviceInfo>& getDevices() const { return devices; }

    // The rows of remembered inputs: an input with a stored name is found by
    // its name (at its stored position when the name is still there), one
    // without a name by its position; each row once.
    juce::Array<int> findRows(const juce::Array<int>& storedIds, const juce::StringArray& storedNames,
                               const juce::StringArray& storedIdentifiers = {}) const;

    // A click on a ticked row removes its tick, on another row appends it.
    void toggleRow(int row);
    // After a tick changed, so the list can repaint.
    std::function<void()> onTicksChanged;

    int getNumRows() override { return devices.size(); }
    void paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override { toggleRow(row); }

private:
    DeviceList listDevices;
    juce::Array<juce::MidiDeviceInfo> devices;
    juce::Array<int> tickedRows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MidiInputListBoxModel)
};
