// MIDI input devices that a test lists, opens, unplugs and plays itself
// (this machine has no ALSA sequencer). Messages are delivered as a driver
// would: from any thread, only to an open, started input, and never while
// that input is being closed.
#pragma once

#include "midi/MidiDeviceProvider.h"

#include <mutex>
#include <vector>

class TestMidiDevices final : public MidiDeviceProvider {
public:
    TestMidiDevices() = default;
    ~TestMidiDevices() override;

    // Appends a device to the list the system shows.
    void plug(const juce::String& name, const juce::String& identifier);
    void unplug(const juce::String& identifier);
    // Opening this device fails while set.
    void setOpenFails(const juce::String& identifier, bool fails);

    // Delivers one message from the device; false when no started input of
    // it is open.
    bool send(const juce::String& identifier, const juce::MidiMessage& message);

    // Identifiers of the inputs open now, in the order they were opened, and
    // whether each is started.
    juce::StringArray getOpenIdentifiers() const;
    bool isStarted(const juce::String& identifier) const;
    int getNumOpens() const;

    juce::Array<juce::MidiDeviceInfo> getAvailableDevices() override;
    std::unique_ptr<MidiInputPort> openDevice(const juce::String& identifier, MidiPortReceiver& receiver) override;

private:
    class Port;
    friend class Port;

    mutable std::recursive_mutex mutex;
    juce::Array<juce::MidiDeviceInfo> devices;
    juce::StringArray failing;
    std::vector<Port*> ports;
    int numOpens = 0;
};
