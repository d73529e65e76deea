// The MIDI input devices of the system, behind one small interface: the
// application uses JUCE's inputs, tests a provider whose devices they list,
// open, remove and play themselves.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// What an open input delivers to, on the driver's thread; possibly from
// several inputs at once.
class MidiPortReceiver {
public:
    virtual ~MidiPortReceiver() = default;
    virtual void handleMidiFromDevice(const juce::String& deviceName, const juce::MidiMessage& message) = 0;
};

// One opened input. Deleting it stops it and waits for a delivery in
// progress, so nothing arrives from it afterwards.
class MidiInputPort {
public:
    virtual ~MidiInputPort() = default;
    virtual juce::MidiDeviceInfo getDeviceInfo() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

class MidiDeviceProvider {
public:
    virtual ~MidiDeviceProvider() = default;

    // Name and identifier of each input, in the system's order.
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableDevices() = 0;
    // Null when the device cannot be opened. The port is not started yet.
    virtual std::unique_ptr<MidiInputPort> openDevice(const juce::String& identifier, MidiPortReceiver& receiver) = 0;

    // JUCE's MIDI inputs (ALSA here).
    static MidiDeviceProvider& system();
};
