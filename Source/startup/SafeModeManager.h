// The start-up safety state: a flag file written when a start begins and
// removed once it went well, the count of starts in a row that never got that
// far, and the safe-mode switch with its choices. All of it lives in files of
// the configuration folder. Message thread only.
#pragma once

#include <juce_core/juce_core.h>

class SafeModeManager {
public:
    struct SafeModeSettings {
        bool disableASIO = true;
        bool useDefaultAudio = true;
        int bufferSize = 2048;
        double sampleRate = 44100.0;
        bool disableMidiAutoDetect = true;
        bool disableAllMidi = false;
        bool disableNetworking = true;
        bool disableAnimations = true;
        bool disableTransparency = true;
        bool simplifiedUI = false;
        bool reducedPolyphony = true;

        bool operator==(const SafeModeSettings&) const = default;
    };

    enum class StartupState { Normal = 0, SafeMode = 1, PreviousCrash = 2, FirstRun = 3 };

    // The process-wide manager, made on first use.
    static SafeModeManager& getInstance();

    // Reads the crash count and the safe-mode settings as they are now.
    SafeModeManager();

    // Writes the flag file afresh with the current local time; a flag the
    // last start left is not counted.
    void markStartupBegin();
    // The start went well: the flag file goes and the count returns to 0.
    void markStartupSuccess();
    // Counts the flag file a start left behind; three in a row enter safe
    // mode. No start calls it: the flag is left by every start quit or killed
    // before its mark, so counting it would call a quick quit a crash (and
    // called after markStartupBegin it would count the start under way).
    StartupState checkStartupState();

    bool wasPreviousCrashDetected() const { return previousCrashDetected; }
    int getConsecutiveCrashCount() const { return consecutiveCrashCount; }
    void resetCrashCount();

    bool isSafeModeActive() const { return safeModeActive; }
    const SafeModeSettings& getSafeModeSettings() const { return settings; }
    // On with the default choices, and stored.
    void enterSafeMode();
    // Off for this process only; the stored file still says on.
    void exitSafeMode();
    // Off, and stored so: the user chose a normal start.
    void leaveSafeMode();
    // Safe mode changes nothing yet in how the organ runs.
    void applySafeModeSettings() {}

    void loadSafeModeSettings();
    void saveSafeModeSettings();
    void setSafeModeSettings(const SafeModeSettings& newSettings);
    void loadCrashCount();
    void saveCrashCount();

    // Deletes exactly the files of getResetFiles(), then resets the crash
    // count and removes the flag; safe mode is off afterwards.
    void resetAllSettings();
    // Empties the configuration folder (links inside are removed, not followed).
    void deleteAllConfigFiles();

    // The files resetAllSettings deletes (those of them that exist): the audio
    // settings, the manual routing, the preset banks and custom-bank lists, the
    // MIDI mappings, the safe-mode choices and the compatibility preference.
    static juce::Array<juce::File> getResetFiles();

    // The folder Corvanthe in the user application-data folder, created when missing.
    static juce::File getConfigDirectory();
    static juce::File getCrashFlagFile();
    static juce::File getCrashCountFile();
    static juce::File getSafeModeSettingsFile();
    // The audio settings file (settings.xml of the audio and MIDI settings):
    // until it exists, a start is a first run and nothing is counted.
    static juce::File getAudioSettingsFile();

private:
    bool safeModeActive = false;
    bool previousCrashDetected = false;
    int consecutiveCrashCount = 0;
    SafeModeSettings settings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(SafeModeManager)
};
