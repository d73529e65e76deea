/*
 * Finds MIDI devices that came or went by comparing fresh device lists with the previous ones,
 * then reports each difference and finally one overall change.
 */
#include "LegacyMidiDevicePoller.h"

// The starting lists are the baseline, so devices already present are not reported as added. They
// are read through the member because the parameter has been moved from.
LegacyMidiDevicePoller::LegacyMidiDevicePoller(MidiCompatibility::DeviceLists deviceLists)
    : lists(std::move(deviceLists)), lastInputs(lists.inputs()), lastOutputs(lists.outputs())
{
}

LegacyMidiDevicePoller::~LegacyMidiDevicePoller() { stopTimer(); }

// Devices match by identifier alone, so a changed name goes unnoticed.
bool LegacyMidiDevicePoller::reportMissing(const juce::Array<juce::MidiDeviceInfo>& from,
                                           const juce::Array<juce::MidiDeviceInfo>& against,
                                           const std::function<void(const juce::MidiDeviceInfo&)>& report)
{
    bool changed = false;
    for (const auto& device : from) {
        const bool listed = std::any_of(against.begin(), against.end(), [&](const juce::MidiDeviceInfo& d) {
            return d.identifier == device.identifier;
        });
        if (!listed) {
            changed = true;
            if (report)
                report(device);
        }
    }
    return changed;
}

void LegacyMidiDevicePoller::checkForChanges()
{
    // Not short-circuited: every pass reports every difference.
    const auto inputs = lists.inputs();
    // Swapping the arguments turns additions into removals: from {A, B} to {B, C}, C is added and
    // A removed.
    bool changed = reportMissing(inputs, lastInputs, onDeviceAdded);
    changed = reportMissing(lastInputs, inputs, onDeviceRemoved) || changed;
    const auto outputs = lists.outputs();
    changed = reportMissing(outputs, lastOutputs, onDeviceAdded) || changed;
    changed = reportMissing(lastOutputs, outputs, onDeviceRemoved) || changed;
    lastInputs = inputs;
    lastOutputs = outputs;
    if (changed && onDevicesChanged)
        onDevicesChanged();
}
