// Audio advice for the start-up checks: the output devices JUCE lists, the
// audio systems a Windows build could pick from, and a recommended format.
// Here the recommendation follows the sound server found (PipeWire,
// PulseAudio or a plain ALSA card) and asks for the engine's own format,
// 48000 Hz with 256 frames. Message thread only.
#pragma once

#include <juce_core/juce_core.h>

#include <functional>

class AudioCompatibility {
public:
    AudioCompatibility() = delete;

    // The numbers are fixed; MME is the slot for "the system's default audio".
    enum AudioAPI { ASIO = 0, WASAPIExclusive = 1, WASAPIShared = 2, DirectSound = 3, MME = 4, NoAudio = 5 };

    enum AudioError {
        UnknownError = 0,
        DeviceNotFound = 1,
        DeviceInUse = 2,
        DriverError = 3,
        SampleRateNotSupported = 4,
        BufferSizeNotSupported = 5,
        DriverCrashed = 6,
        DeviceDisconnected = 7,
        AccessDenied = 8
    };

    struct AudioDeviceInfo {
        juce::String name;
        juce::String typeName;
        AudioAPI api = NoAudio;
        juce::StringArray inputChannelNames;
        juce::StringArray outputChannelNames;
        int numInputChannels = 0;
        int numOutputChannels = 0;
        bool isDefault = false;
        bool isAvailable = true;
    };

    struct RecommendedSettings {
        AudioAPI api = NoAudio;
        juce::String deviceName;
        double sampleRate = 0.0;
        int bufferSize = 0;
        juce::String warning;  // empty when there is nothing to say
    };

    struct RecoveryAction {
        juce::String title;
        juce::String description;
        std::function<bool()> action;  // true on success; may be empty
        bool automatic = false;        // attemptAutoRecovery may run it
    };

    enum class SoundServer { none, alsa, pulseAudio, pipeWire };

    // Where the sound servers leave their sockets and the kernel lists its cards.
    struct AudioEnvironment {
        juce::File runtimeDirectory;  // $XDG_RUNTIME_DIR, else /run/user/<uid>
        juce::File soundCardList;     // /proc/asound/cards
        static AudioEnvironment system();
    };

    // PipeWire first: its PulseAudio layer makes a PulseAudio socket too.
    static SoundServer detectSoundServer(const AudioEnvironment& environment);
    static juce::String getSoundServerName(SoundServer server);

    // Every output device of every JUCE device type, through a temporary device manager.
    static juce::Array<AudioDeviceInfo> getAvailableDevices();
    static AudioDeviceInfo getDefaultDevice(AudioAPI api);
    // From a given list: the api's default device, else its first, else a placeholder.
    static AudioDeviceInfo pickDefaultDevice(const juce::Array<AudioDeviceInfo>& devices, AudioAPI api);
    // ASIO, WASAPI and DirectSound by their type names; anything else is MME.
    static AudioAPI classifyTypeName(const juce::String& typeName);

    static RecommendedSettings getRecommendedSettings();
    static RecommendedSettings getRecommendedSettings(const AudioEnvironment& environment,
                                                      const juce::Array<AudioDeviceInfo>& devices);

    static juce::StringArray getASIODriverNames() { return {}; }
    static bool hasASIODriver() { return !getASIODriverNames().isEmpty(); }
    static bool isWASAPIAvailable() { return false; }
    static bool supportsExclusiveMode() { return false; }
    static bool isDirectSoundAvailable() { return false; }
    // Restarting a sound server belongs to the user, not to us.
    static bool restartWindowsAudioService() { return false; }
    static AudioAPI detectBestAPI();
    static bool isAPIAvailable(AudioAPI api);

    static juce::String getAPIName(AudioAPI api);
    static juce::String getAPILatencyDescription(AudioAPI api);
    static juce::String getAPIWarningMessage(AudioAPI api);

    static juce::Array<RecoveryAction> getRecoveryActions(AudioError error, const juce::String& details);
    static bool attemptAutoRecovery(AudioError error);
};
