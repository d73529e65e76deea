// Compares the MIDI device lists at each tick with those of the last tick and
// reports the devices that appeared or went, told apart by identifier only.
// Idle until startPolling. Message thread only.
#pragma once

#include "MidiCompatibility.h"

#include <juce_events/juce_events.h>

class LegacyMidiDevicePoller final : private juce::Timer {
public:
    explicit LegacyMidiDevicePoller(MidiCompatibility::DeviceLists lists = MidiCompatibility::DeviceLists::system());
    ~LegacyMidiDevicePoller() override;

    std::function<void(const juce::MidiDeviceInfo&)> onDeviceAdded;
    std::function<void(const juce::MidiDeviceInfo&)> onDeviceRemoved;
    std::function<void()> onDevicesChanged;  // once per pass that found a change

    void startPolling(int intervalMs) { startTimer(intervalMs); }
    void stopPolling() { stopTimer(); }
    // One pass: added then removed inputs, the same for outputs, then the change call.
    void checkForChanges();

private:
    void timerCallback() override { checkForChanges(); }
    // Calls report for each device of `from` whose identifier is not in `against`.
    bool reportMissing(const juce::Array<juce::MidiDeviceInfo>& from, const juce::Array<juce::MidiDeviceInfo>& against,
                       const std::function<void(const juce::MidiDeviceInfo&)>& report);

    MidiCompatibility::DeviceLists lists;
    juce::Array<juce::MidiDeviceInfo> lastInputs;
    juce::Array<juce::MidiDeviceInfo> lastOutputs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LegacyMidiDevicePoller)
};
