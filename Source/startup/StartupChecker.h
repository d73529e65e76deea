// The checks run once at the very start, before any window exists: system
// requirements, audio advice and MIDI inputs gathered into a Result; recovery
// after starts that never completed; and the end of the start when a critical
// requirement is unmet. Message thread only; nothing is kept between calls.
#pragma once

#include "AudioCompatibility.h"
#include "MidiCompatibility.h"
#include "SafeModeManager.h"
#include "SystemCompatibility.h"

class StartupChecker {
public:
    StartupChecker() = delete;

    struct Result {
        // The start must end: the application builds nothing more. The checker
        // itself quits the application, at once or, when it shows its alert,
        // once the alert is answered.
        bool shouldExit = false;
        bool safeMode = false;
        bool crashDetected = false;
        bool hasWarnings = false;
        juce::String message;  // the audio warning, when there is one
        juce::StringArray warnings;
        juce::StringArray criticalErrors;
        AudioCompatibility::RecommendedSettings recommendedAudio;
        MidiCompatibility::Capabilities midiCapabilities;
    };

    // What the checks look at and act on: the machine and the process-wide
    // safe-mode manager, unless a test gives others.
    struct Environment {
        std::function<juce::Array<SystemCompatibility::Requirement>()> requirements;
        std::function<AudioCompatibility::RecommendedSettings()> recommendedAudio;
        std::function<juce::Array<MidiCompatibility::MidiDeviceInfo>()> midiInputs;
        SafeModeManager* safeModeManager = nullptr;  // null: the process-wide one
        std::function<void(const juce::String& url)> openUrl;

        static Environment system();
    };

    // The whole start-up check; without dialogs no alert is shown.
    static Result runStartupChecks(bool showDialogs);
    static Result runStartupChecks(bool showDialogs, const Environment& environment);
    // Gathers the facts and shows nothing.
    static Result performAllChecks();
    static Result performAllChecks(const Environment& environment);
    // Reached only when the safe-mode manager counted a previous crash, which
    // no start does (see SafeModeManager::checkStartupState).
    static void handleCrashRecovery(Result& result, bool showDialogs);
    static void handleCrashRecovery(Result& result, bool showDialogs, const Environment& environment);
    static void handleCriticalErrors(Result& result, bool showDialogs);
    static void handleCriticalErrors(Result& result, bool showDialogs, const Environment& environment);
    // The warnings are collected at every start; this shows them, unless the
    // user asked not to see them again.
    static void handleWarnings(Result& result, bool showDialogs);

    // The start went well: the flag file goes and the crash count returns to 0.
    static void markStartupSuccessful();

    static bool canStartNormally();
    static AudioCompatibility::RecommendedSettings getRecommendedAudioSettings();
    static MidiCompatibility::Capabilities getMidiCapabilities();
    static bool isSafeModeActive();
    static SafeModeManager::SafeModeSettings getSafeModeSettings();
    static juce::Array<SystemCompatibility::Requirement> checkSystemRequirements();
    static bool checkAudioAvailability();
    static bool checkMidiAvailability();
};
