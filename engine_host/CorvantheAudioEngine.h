// The application's one way to the engine: owns at most one engine instance,
// turns each organ control into the controller message the engine's default
// map routes, forwards notes into the event ring, calls the direct setters,
// and caches the last value given to every control.
#pragma once

#include "engine.h"

#include <juce_core/juce_core.h>

#include <mutex>

class CorvantheAudioEngine {
public:
    // The values travel as numbers through the console and the remote wire.
    enum class Manual { Upper = 0, Lower = 1, Pedal = 2 };  // also the drawbars' MIDI channel
    enum class RotarySpeed { Stop = 0, Slow = 1, Fast = 2 };
    enum class PercVolume { Soft = 0, Normal = 1 };
    enum class PercDecay { Fast = 0, Slow = 1 };
    enum class PercHarm { Second = 0, Third = 1 };

    static constexpr int numVibratoPositions = 6;  // V1, C1, V2, C2, V3, C3

    CorvantheAudioEngine() = default;
    ~CorvantheAudioEngine();

    // Lifecycle (message thread). Both replace any engine with a new one,
    // give it the cached amplifier, equaliser, key-click and rotor settings
    // and start its stream; true only when the stream really started.
    bool initialize(int sampleRate, int bufferSize, const juce::String& deviceName);
    // As initialize, reading the current configuration file (if any) into the
    // new engine; the only way to change the audio format.
    bool restart(int sampleRate, int bufferSize, const juce::String& deviceName);
    void start();
    void stop();
    bool isRunning() const;

    // Organ controls: cached first, then sent as one control change when an
    // engine exists (running or not).
    void setDrawbar(Manual manual, int index, float value);
    void setPercussion(bool on);
    void setPercussionVolume(PercVolume volume);
    void setPercussionDecay(PercDecay decay);
    void setPercussionHarmonic(PercHarm harmonic);
    void setVibratoUpper(bool on);
    void setVibratoLower(bool on);
    // The selector position 0..5 (V1, C1, V2, C2, V3, C3), clamped.
    void setVibratoType(int position);
    void setRotarySpeed(RotarySpeed speed);
    void setReverb(float level);
    void setExpression(float level);

    // Direct settings, cached (clamped) and passed to the engine's setters.
    void setKeyclickLevel(float level);
    void setAmpEnabled(bool on);
    void setAmpGain(float value);
    void setAmpBass(float value);
    void setAmpMid(float value);
    void setAmpTreble(float value);
    void setAmpVolume(float value);
    void setAmpCabinet(int cabinet);
    void setEQLow(float value);
    void setEQMid(float value);
    void setEQHigh(float value);
    // Rotor settings: passed unchanged, the engine clamps them.
    void setHornRPMSlow(float rpm);
    void setHornRPMFast(float rpm);
    void setDrumRPMSlow(float rpm);
    void setDrumRPMFast(float rpm);
    void setHornAcceleration(float value);
    void setHornDeceleration(float value);
    void setDrumAcceleration(float value);
    void setDrumDeceleration(float value);

    // Events (any thread); channels 0-based.
    void handleNoteOn(int channel, int note, int velocity);
    void handleNoteOff(int channel, int note);
    void handleControlChange(int channel, int controller, int value);
    void handleProgramChange(int channel, int program);  // only while running
    void handleAllNotesOff();

    bool loadConfigFile(const juce::File& file);
    juce::String getCurrentConfigFile() const { return currentConfigFile; }

    // Cached values.
    float getDrawbar(Manual manual, int index) const;
    bool getPercussionEnabled() const { return percussionEnabled; }
    PercVolume getPercussionVolume() const { return percussionVolume; }
    PercDecay getPercussionDecay() const { return percussionDecay; }
    PercHarm getPercussionHarmonic() const { return percussionHarmonic; }
    bool getVibratoUpper() const { return vibratoUpper; }
    bool getVibratoLower() const { return vibratoLower; }
    int getVibratoType() const { return vibratoType; }
    RotarySpeed getRotarySpeed() const { return rotarySpeed; }
    float getKeyclickLevel() const { return keyclickLevel; }
    float getReverb() const { return reverbLevel; }
    float getExpression() const { return expressionLevel; }
    bool getAmpEnabled() const { return ampEnabled; }
    float getAmpGain() const { return ampGain; }
    float getAmpBass() const { return ampBass; }
    float getAmpMid() const { return ampMid; }
    float getAmpTreble() const { return ampTreble; }
    float getAmpVolume() const { return ampVolume; }
    int getAmpCabinet() const { return ampCabinet; }
    float getEQLow() const { return eqLow; }
    float getEQMid() const { return eqMid; }
    float getEQHigh() const { return eqHigh; }
    int getSampleRate() const { return sampleRate; }
    int getBufferSize() const { return bufferSize; }
    juce::String getDeviceName() const { return deviceName; }

    // Engine status; 0 or false without an engine.
    float getCpuLoad() const;
    float getAudioLevelLeft() const;
    float getAudioLevelRight() const;
    bool isAudioStable() const;
    bool needsRestart() const;
    int getUnderflowCount() const;
    bool restartAudio();
    void clearRestartFlag();
    static juce::String getAmpCabinetName(int index);

    // The current instance, for diagnostics and tests; valid until the next
    // initialize, restart or destruction.
    corvanthe_engine* getEngineHandle() const;

private:
    bool replaceEngine(int newSampleRate, int newBufferSize, const juce::String& newDeviceName, bool readConfigFile);
    void sendCachedSettings();
    void sendControl(int channel, int controller, int value);
    // An amplifier or equaliser setting: cached clamped to 0..10, then passed on.
    void setDirect(float& field, float value, void (*call)(corvanthe_engine*, float));

    enum { numRotorSettings = 8 };
    void setRotor(int setting, float value);

    corvanthe_engine* engine = nullptr;
    int sampleRate = 48000;
    int bufferSize = 256;
    juce::String deviceName;  // stored, never passed to the engine
    juce::String currentConfigFile;
    float upperDrawbars[9] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    float lowerDrawbars[9] = { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f };
    float pedalDrawbars[3] = { 0.5f, 0.5f, 0.5f };
    bool percussionEnabled = false;
    PercVolume percussionVolume = PercVolume::Normal;
    PercDecay percussionDecay = PercDecay::Slow;
    PercHarm percussionHarmonic = PercHarm::Third;
    bool vibratoUpper = false;
    bool vibratoLower = false;
    int vibratoType = 0;
    RotarySpeed rotarySpeed = RotarySpeed::Slow;
    float keyclickLevel = 0.5f;
    float reverbLevel = 0.0f;
    float expressionLevel = 1.0f;
    bool ampEnabled = false;
    float ampGain = 5.0f, ampBass = 5.0f, ampMid = 5.0f, ampTreble = 5.0f, ampVolume = 5.0f;
    int ampCabinet = 0;
    float eqLow = 5.0f, eqMid = 5.0f, eqHigh = 5.0f;
    // Rotor settings have no default here: only those given are passed on.
    float rotorSettings[numRotorSettings] = {};
    bool rotorSettingGiven[numRotorSettings] = {};
    // Guards engine against replacement while another thread uses it; taken
    // before any of the engine's own locks.
    mutable std::mutex engineLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CorvantheAudioEngine)
};
