// settings.xml: the audio format, the listed MIDI inputs, MIDI auto-detection,
// the console-log flag and the expression pedal's range. No state of its own:
// every call goes to the file. Message thread only.
#pragma once

#include <juce_core/juce_core.h>

class SettingsManager {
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
        bool isValid() const;
        bool operator==(const Settings&) const = default;
    };

    SettingsManager() = default;

    static juce::File getSettingsFile();
    Settings loadSettings() const;
    // True when the file was written. Each step logs its line.
    bool saveSettings(const Settings& settings);
    // Changes only the two expression attributes of the stored file, so a save
    // from the expression dialog never rewrites the user's other settings.
    bool saveExpressionRange(int expressionMin, int expressionMax);

    // At start: a present file that does not read as settings is moved aside
    // now and the user told, rather than find it gone at the first save.
    // Returns whether it was.
    static bool keepUnreadableFileAtStart();

private:
    static std::unique_ptr<juce::XmlElement> createXml(const Settings& settings);
    // A present file that did not read as settings is moved aside once,
    // before it is overwritten; keptCopy names where (empty when nothing was
    // moved). False when it had to be moved and could not be.
    static bool keepUnreadableFile(const juce::File& file, juce::File& keptCopy);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SettingsManager)
};
