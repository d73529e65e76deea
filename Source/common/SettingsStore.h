// settings.xml as the settings dialogs reach it. `SettingsManager`, beside
// the console, is the one store; the dialogs below the console take this, so
// they need nothing of the console's folder. Message thread only.
#pragma once

#include <juce_core/juce_core.h>

class SettingsStore {
public:
    struct Settings {
        int sampleRate = 48000;
        int bufferSize = 512;
        juce::String outputDevice;
        int deviceId = -1;  // position in the settings dialog's device list; -1 the system default
        juce::String audioAPI = "ALSA";
        bool exclusiveMode = false;
        int targetLatency = 10;
        juce::Array<int> midiInputIds;  // positions in the system's input list, names beside them
        juce::StringArray midiInputNames;
        // The system's identifier of each input ("" when not known): a device
        // is found again by it first, then by name, then by position.
        juce::StringArray midiInputIdentifiers;
        bool enableConsoleLogs = false;  // carried, never applied: logging always starts off
        bool autoDetectMidi = true;
        int expressionMin = 0;
        int expressionMax = 127;

        // The audio format the settings may carry.
        bool isValid() const { return (sampleRate == 44100 || sampleRate == 48000) && bufferSize >= 64 && bufferSize <= 2048; }
        bool operator==(const Settings&) const = default;
    };

    // What the organ runs while settings.xml names no format of its own.
    static constexpr int startSampleRate = 48000;
    static constexpr int startBufferSize = 256;

    virtual ~SettingsStore() = default;

    virtual Settings loadSettings() const = 0;
    // A failure names the file and why ("path: reason").
    virtual juce::Result saveSettings(const Settings& settings) = 0;
    // Changes only the two expression attributes of the stored file (writing
    // a file of those two alone when there is none), so a save from the
    // expression dialog never rewrites the user's other settings nor stores
    // a format the organ does not run. A failure names the file and why.
    virtual juce::Result saveExpressionRange(int expressionMin, int expressionMax) = 0;
    // Whether the organ's format comes from the file: false when there is
    // none or it names neither a sample rate nor a buffer size, and the organ
    // then starts at the start-up format. A file that does not read as
    // settings gives the record's format.
    virtual bool storesAudioFormat() const = 0;
    // Where the settings are kept, whether or not the file exists yet.
    virtual juce::File settingsFile() const = 0;
};
