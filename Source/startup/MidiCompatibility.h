// The MIDI side of the computer for the start-up checks: inputs and outputs
// with their kind judged from the name (Bluetooth, virtual), whether a device
// is present, and a test that opens one once. Message thread only.
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

class MidiCompatibility {
public:
    MidiCompatibility() = delete;

    struct MidiDeviceInfo {
        juce::String identifier;
        juce::String name;
        bool isInput = false;
        bool isOutput = false;
        bool isBluetooth = false;
        bool isVirtual = false;
        bool isAvailable = true;
    };

    struct Capabilities {
        bool supportsHotPlug = true;
        bool supportsBluetooth = true;
        bool supportsMultipleDevices = true;
        bool supportsSysEx = true;
        int maxInputDevices = 16;
        int maxOutputDevices = 16;
        int bestAPI = 1;
    };

    // Where the device lists come from: JUCE's, unless a test gives its own.
    struct DeviceLists {
        std::function<juce::Array<juce::MidiDeviceInfo>()> inputs;
        std::function<juce::Array<juce::MidiDeviceInfo>()> outputs;
        static DeviceLists system();
    };

    static Capabilities getCapabilities();
    static int detectBestAPI();
    static bool supportsHotPlug();
    static bool supportsBluetoothMidi();

    static juce::Array<MidiDeviceInfo> getInputDevices(const DeviceLists& lists = DeviceLists::system());
    static juce::Array<MidiDeviceInfo> getOutputDevices(const DeviceLists& lists = DeviceLists::system());
    // The inputs, then each output not already listed as an input by identifier.
    static juce::Array<MidiDeviceInfo> getAvailableDevices(const DeviceLists& lists = DeviceLists::system());
    static bool isDeviceConnected(const juce::String& identifier, const DeviceLists& lists = DeviceLists::system());
    // Opens the device once (an input is not started) and closes it.
    static bool testDevice(const juce::String& identifier, const DeviceLists& lists = DeviceLists::system());

    // Kinds by whole words of the name, ignoring case, so "Cable" holds no "BLE".
    static bool isBluetoothName(const juce::String& name, bool isInput);
    static bool isVirtualName(const juce::String& name, bool isInput);
};
