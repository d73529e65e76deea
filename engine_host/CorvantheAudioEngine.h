// The application's one way to the engine: owns at most one engine instance,
// turns each organ control into the controller message the engine's map
// routes to its function, forwards notes into the event ring, calls the
// direct setters, and caches the last value given to every control.
//
// Threads: the lifecycle, the organ controls, the direct settings, the
// configuration file and every getter belong to the message thread (the
// thread that constructed the facade; the setters assert it in debug
// builds). The events (notes, controllers, programme changes, all notes
// off) may come from any thread.
#pragma once

#include "engine.h"

#include <juce_core/juce_core.h>

#include <mutex>
#include <thread>

class CorvantheAudioEngine {
public:
    // The values travel as numbers through the console and the remote wire.
    enum class Manual { Upper = 0, Lower = 1, Pedal = 2 };
    enum class RotarySpeed { Stop = 0, Slow = 1, Fast = 2 };
    enum class PercVolume { Soft = 0, Normal = 1 };
    enum class PercDecay { Fast = 0, Slow = 1 };
    enum class PercHarm { Second = 0, Third = 1 };

    static constexpr int numManualDrawbars = 9;  // upper and lower
    static constexpr int numPedalDrawbars = 3;
    static constexpr int numCabinets = 5;         // 0 bypass, 1..4 the cabinet models
    static constexpr int numVibratoPositions = 6;  // V1, C1, V2, C2, V3, C3
    static constexpr int numDrawbars(Manual manual)
    {
        return manual == Manual::Pedal ? numPedalDrawbars : numManualDrawbars;
    }

    // The controllers the console's controls travel on: the drawbars on their
    // manual's channel, the rest on the upper manual's. Recordings and the
    // default learned mappings use the same numbers.
    struct Controller {
        static constexpr int firstDrawbar = 70;  // the 16' drawbar; the others follow
        static constexpr int percussion = 80;
        static constexpr int percussionVolume = 81;
        static constexpr int percussionDecay = 82;
        static constexpr int percussionHarmonic = 83;
        static constexpr int vibratoUpper = 30;
        static constexpr int vibratoLower = 31;
        static constexpr int vibratoType = 92;
        static constexpr int reverb = 91;
        static constexpr int expression = 11;
        static constexpr int rotarySpeed = 1;
    };
    // The rotary speed controller's value for stop, slow and fast.
    static constexpr int rotarySpeedValues[] = { 64, 0, 127 };

    CorvantheAudioEngine();
    ~CorvantheAudioEngine();

    /* ---- lifecycle (message thread) ---- */

    // Replaces any engine with a new one, gives it the cached amplifier,
    // equaliser, key-click and rotor settings and starts its stream; true
    // only when the stream really started. On false, getLastError says why.
    bool initialize(int sampleRate, int bufferSize, const juce::String& deviceName);
    // As initialize, reading the current configuration file (if any) into the
    // new engine; the only way to change the audio format.
    bool restart(int sampleRate, int bufferSize, const juce::String& deviceName);
    // Starts the stream of the current engine; a failure shows in
    // isRunning() and getLastError().
    void start();
    void stop();
    // False also once PortAudio ended the stream on its own.
    bool isRunning() const;

    // The stream as checked now: stopped (none started), delivering,
    // stalled (no callback for a while, it may come back) or ended (until a
    // start or restart). A stalled or ended stream is lost: getLastError then
    // says so. nowMs comes from the caller's monotonic clock, the same at
    // every call.
    enum class StreamState { stopped, delivering, stalled, ended };
    StreamState checkStream(double nowMs);
    bool isStreamLost() const { return streamLost; }
    // A descriptor that turns readable as PortAudio ends the stream on its
    // own, for the message loop to watch, so nothing need look for it; -1
    // when none could be made. takeStreamEndWake() reads it empty again.
    int getStreamEndWake() const { return streamEndWake; }
    void takeStreamEndWake();
    // The engine's own message for the last failed initialize, restart or
    // start ("No audio device available", "Invalid sample rate 32000", ...);
    // empty after a success.
    juce::String getLastError() const { return lastError; }

    /* ---- organ controls (message thread) ---- */
    // Cached first, then sent as one control change when an engine exists
    // (running or not), on the channel that the engine's current map gives
    // the manual's controls; controls of no manual go with the upper one.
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

    /* ---- direct settings (message thread) ---- */
    // Cached (clamped) and passed to the engine's setters.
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

    /* ---- events (any thread); channels 0-based ---- */
    void handleNoteOn(int channel, int note, int velocity);
    void handleNoteOff(int channel, int note);
    void handleControlChange(int channel, int controller, int value);
    void handleProgramChange(int channel, int program);  // only while running
    void handleAllNotesOff();

    /* ---- configuration file (message thread) ---- */
    // Refused while the stream runs; the organ controls then follow the
    // channels the file gave the manuals.
    bool loadConfigFile(const juce::File& file);
    juce::String getCurrentConfigFile() const { return currentConfigFile; }

    /* ---- cached values (message thread) ---- */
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

    /* ---- engine status (message thread); 0 or false without an engine ---- */
    float getCpuLoad() const;
    float getAudioLevelLeft() const;
    float getAudioLevelRight() const;
    bool isAudioStable() const;
    bool needsRestart() const;
    int getUnderflowCount() const;
    bool restartAudio();
    void clearRestartFlag();
    static juce::String getAmpCabinetName(int index);  // any thread, no engine needed

    // The current instance, for diagnostics and tests; valid until the next
    // initialize, restart or destruction.
    corvanthe_engine* getEngineHandle() const;

private:
    bool replaceEngine(int newSampleRate, int newBufferSize, const juce::String& newDeviceName, bool readConfigFile);
    bool startEngine();
    void sendCachedSettings();
    void readControlChannels();
    void sendControl(Manual manual, int controller, int value);
    static bool isDrawbar(Manual manual, int index);
    // An amplifier or equaliser setting: cached clamped, then passed on.
    void setDirect(float& field, float value, void (*call)(corvanthe_engine*, float));
    void assertMessageThread() const { jassert(std::this_thread::get_id() == messageThread); }

    enum { numRotorSettings = 8 };
    void setRotor(int setting, float value);

    // On the audio thread as the stream ends: a word to the message loop.
    static void wakeOnStreamEnd(void* facade);

    const std::thread::id messageThread = std::this_thread::get_id();
    corvanthe_engine* engine = nullptr;
    int streamEndWake = -1;  // an eventfd the message loop watches
    bool streamLost = false;
    int sampleRate = 48000;
    int bufferSize = 256;
    juce::String deviceName;  // stored, never passed to the engine
    juce::String currentConfigFile;
    juce::String lastError;
    // The channel each manual's controls go on, from the engine's map; -1 none.
    int controlChannels[3] = { 0, 1, 2 };
    // By manual; the pedal uses its first numPedalDrawbars.
    float drawbars[3][numManualDrawbars] = { { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f },
                                             { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f },
                                             { 0.5f, 0.5f, 0.5f } };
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
