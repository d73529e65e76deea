/*
 * Holds the one engine instance behind a mutex and passes it settings, controls and notes. A
 * setter first stores its value, clamped where a range is known here, and then reaches the engine
 * either as a controller message or through a direct call. Every creation goes through
 * replaceEngine, which destroys the old instance, builds the new one, registers the stream-end
 * callback, reads the manuals' channels, gives the stored direct settings again and only then
 * starts the stream. The loss of a stream comes back by two ways: an eventfd written by the
 * callback and the state that checkStream asks for.
 */
#include "CorvantheAudioEngine.h"

#include "../engine/amp.h"
#include "../engine/engineLog.h"
#include "../engine/eq.h"
#include "../engine/settingRange.h"
#include "../engine/tonegen.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace {
// The range of drawbars, reverb and expression, clamped before controllerValue so that its result
// stays within 0..127.
constexpr setting_range unitRange { 0, 1 };
// setAmpCabinet clamps by numCabinets while the engine counts by its own constant; a cabinet added
// on one side only stops the build here.
static_assert(CorvantheAudioEngine::numCabinets == ampNumCabinets);

// Expects a level already clamped to 0..1. Because of the truncation 0.5 gives 63 (from 63.5), and
// only a full 1.0 reaches 127.
int controllerValue(float level01)
{
    return static_cast<int>(level01 * 127.0f);  // truncated toward zero
}

int onOff(bool on)
{
    return on ? 127 : 0;
}

using rotorSetter = void (*)(corvanthe_engine*, float);
// The position in this table is the setting number that setRotor and the rotorSettings arrays use,
// 0..7. Changing the order here means changing the numbers in the setHorn and setDrum methods too.
const rotorSetter rotorSetters[] = {
    audio_engine_set_horn_rpm_slow,     audio_engine_set_horn_rpm_fast,     audio_engine_set_drum_rpm_slow,
    audio_engine_set_drum_rpm_fast,     audio_engine_set_horn_acceleration, audio_engine_set_horn_deceleration,
    audio_engine_set_drum_acceleration, audio_engine_set_drum_deceleration,
};
}

CorvantheAudioEngine::CorvantheAudioEngine()
{
    // Non-blocking, so reading it with nothing pending returns at once instead of holding up the
    // message thread. A failure leaves -1, which each user of the descriptor tests for.
    streamEndWake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

// The engine goes first and the descriptor last: wakeOnStreamEnd may write to the descriptor as
// long as a stream exists, and a closed number could by then belong to another file.
CorvantheAudioEngine::~CorvantheAudioEngine()
{
    {
        std::lock_guard<std::mutex> lock(engineLock);
        if (engine) {
            corvanthe_engine_stop(engine);
            corvanthe_engine_destroy(engine);
            engine = nullptr;
        }
    }
    if (streamEndWake >= 0)
        ::close(streamEndWake);
}

// The facade pointer is the one replaceEngine registered. It takes no lock, since it runs on the
// audio thread while the message thread may hold engineLock; it reads only the descriptor, which
// is set once in the constructor.
void CorvantheAudioEngine::wakeOnStreamEnd(void* facade)
{
    const int fd = static_cast<CorvantheAudioEngine*>(facade)->streamEndWake;
    const uint64_t one = 1;
    if (fd >= 0)
        [[maybe_unused]] const auto ignored = ::write(fd, &one, sizeof one);  // never blocks: a full count still wakes
}

// One read returns the whole count and sets it to zero, so three stream ends before the read make
// one wake, not three. With nothing pending the read fails and count is left unused.
void CorvantheAudioEngine::takeStreamEndWake()
{
    uint64_t count;
    if (streamEndWake >= 0)
        [[maybe_unused]] const auto ignored = ::read(streamEndWake, &count, sizeof count);
}

CorvantheAudioEngine::StreamState CorvantheAudioEngine::checkStream(double nowMs)
{
    assertMessageThread();
    std::lock_guard<std::mutex> lock(engineLock);
    const auto state = corvanthe_engine_check_stream(engine, nowMs);
    const bool lost = state == CORVANTHE_STREAM_STALLED || state == CORVANTHE_STREAM_ENDED;
    // The message is cleared only on the change from lost to not lost. A failed start or creation
    // leaves streamLost false, so later checks leave its error text standing.
    if (lost)
        lastError = state == CORVANTHE_STREAM_ENDED ? "Audio stream ended" : "Audio stream stalled";
    else if (streamLost)
        lastError = {};
    // Set after the test above, which needs the value from the previous check.
    streamLost = lost;
    switch (state) {
    case CORVANTHE_STREAM_DELIVERING: return StreamState::delivering;
    case CORVANTHE_STREAM_STALLED: return StreamState::stalled;
    case CORVANTHE_STREAM_ENDED: return StreamState::ended;
    case CORVANTHE_STREAM_STOPPED: break;
    }
    return StreamState::stopped;
}

/* ---- lifecycle ----------------------------------------------------------- */

bool CorvantheAudioEngine::replaceEngine(int newSampleRate, int newBufferSize, const juce::String& newDeviceName,
                                         bool readConfigFile)
{
    assertMessageThread();
    // Held until the new engine has started or failed, so a note from another thread waits and
    // never meets a half-prepared instance.
    std::lock_guard<std::mutex> lock(engineLock);
    // The format and device name are stored before anything can fail, so the getters report what
    // was last asked for, even after a failure.
    sampleRate = newSampleRate;
    bufferSize = newBufferSize;
    deviceName = newDeviceName;
    if (engine) {
        corvanthe_engine_destroy(engine);  // stops the stream first
        // Cleared at once: if the creation below fails, the event handlers and setters find no
        // engine and skip their calls.
        engine = nullptr;
    }
    // The engine keeps its own copy of the path text.
    const std::string path = readConfigFile ? currentConfigFile.toStdString() : std::string();
    const corvanthe_engine_config config { sampleRate, bufferSize, -1, path.empty() ? nullptr : path.c_str() };
    // The old stream's loss must not carry over. If it did and the creation failed, the next
    // checkStream would see the loss as ended and wipe the creation error.
    streamLost = false;
    engine = corvanthe_engine_create(&config);
    if (!engine) {
        lastError = juce::String::fromUTF8(corvanthe_engine_get_create_error());
        return false;
    }
    // Registered before the start, so even a stream that ends immediately wakes the message loop.
    corvanthe_engine_set_stream_end_callback(engine, wakeOnStreamEnd, this);
    readControlChannels();
    // Sent before the start, so the stream's first sound already has these settings.
    sendCachedSettings();
    // A created engine whose stream did not start is silent: a failure.
    return startEngine();
}

// engineLock held.
bool CorvantheAudioEngine::startEngine()
{
    streamLost = false;
    const bool started = corvanthe_engine_start(engine);
    lastError = started ? juce::String() : juce::String::fromUTF8(corvanthe_engine_get_start_error(engine));
    return started;
}

// engineLock held; after every creation and configuration load.
void CorvantheAudioEngine::readControlChannels()
{
    // The index is the number of the Manual value: 0 upper, 1 lower, 2 pedal. A negative channel
    // makes sendControl drop that manual's controls.
    for (int manual = 0; manual < 3; ++manual)
        controlChannels[manual] = corvanthe_engine_get_control_channel(engine, manual);
}

bool CorvantheAudioEngine::initialize(int newSampleRate, int newBufferSize, const juce::String& newDeviceName)
{
    // Ignores the configuration file but does not forget it: currentConfigFile stays, and a later
    // restart reads it again.
    return replaceEngine(newSampleRate, newBufferSize, newDeviceName, false);
}

bool CorvantheAudioEngine::restart(int newSampleRate, int newBufferSize, const juce::String& newDeviceName)
{
    return replaceEngine(newSampleRate, newBufferSize, newDeviceName, true);
}

// A new instance starts from the modules' defaults; these settings are set
// directly in the modules, so they are given again rather than lost.
void CorvantheAudioEngine::sendCachedSettings()
{
    audio_engine_set_amp_enabled(engine, ampEnabled);
    audio_engine_set_amp_gain(engine, ampGain);
    audio_engine_set_amp_bass(engine, ampBass);
    audio_engine_set_amp_mid(engine, ampMid);
    audio_engine_set_amp_treble(engine, ampTreble);
    audio_engine_set_amp_volume(engine, ampVolume);
    audio_engine_set_amp_cabinet(engine, ampCabinet);
    audio_engine_set_eq_low(engine, eqLow);
    audio_engine_set_eq_mid(engine, eqMid);
    audio_engine_set_eq_high(engine, eqHigh);
    audio_engine_set_keyclick_level(engine, keyclickLevel);
    // Rotor settings never given are skipped; their stored 0 is only a filler and would override
    // the engine's own value.
    for (int i = 0; i < numRotorSettings; ++i)
        if (rotorSettingGiven[i])
            rotorSetters[i](engine, rotorSettings[i]);
}

void CorvantheAudioEngine::start()
{
    assertMessageThread();
    std::lock_guard<std::mutex> lock(engineLock);
    // Does nothing without an engine: after a failed creation only initialize or restart can bring
    // one.
    if (engine && !corvanthe_engine_is_running(engine))
        startEngine();
}

void CorvantheAudioEngine::stop()
{
    assertMessageThread();
    std::lock_guard<std::mutex> lock(engineLock);
    if (engine && corvanthe_engine_is_running(engine))
        corvanthe_engine_stop(engine);
}

bool CorvantheAudioEngine::isRunning() const
{
    std::lock_guard<std::mutex> lock(engineLock);
    return engine && corvanthe_engine_is_running(engine);
}

/* ---- organ controls ------------------------------------------------------ */

// On the channel the engine's map gives the manual's controls, whatever a
// configuration file made of it; nothing goes out when no channel reaches them.
void CorvantheAudioEngine::sendControl(Manual manual, int controller, int value)
{
    // The callers have stored their value by now, so it is kept even when nothing is sent.
    assertMessageThread();
    std::lock_guard<std::mutex> lock(engineLock);
    const int channel = controlChannels[static_cast<int>(manual)];
    if (engine && channel >= 0)
        corvanthe_engine_control_change(engine, channel, controller, value);
}

// The manual is tested as a number because values can arrive from outside as numbers, and
// numDrawbars would answer 9 for an unknown one. Pedal index 3 is refused although its array row
// has room for it.
bool CorvantheAudioEngine::isDrawbar(Manual manual, int index)
{
    const int m = static_cast<int>(manual);
    return m >= 0 && m < 3 && index >= 0 && index < numDrawbars(manual);
}

// A drawbar that does not exist is neither stored nor sent. For example, upper index 2 at 0.5 goes
// out as controller 72 with value 63.
void CorvantheAudioEngine::setDrawbar(Manual manual, int index, float value)
{
    if (!isDrawbar(manual, index))
        return;
    const float v = clampToRange(value, unitRange);
    drawbars[static_cast<int>(manual)][index] = v;
    sendControl(manual, Controller::firstDrawbar + index, controllerValue(v));
}

void CorvantheAudioEngine::setPercussion(bool on)
{
    percussionEnabled = on;
    sendControl(Manual::Upper, Controller::percussion, onOff(on));
}

// The value answers whether the volume is soft: Soft sends 127 and Normal 0, the reverse of the
// enumerators' order, so the enumerator itself must not be sent. Decay (Fast) and harmonic
// (Second) follow the same pattern.
void CorvantheAudioEngine::setPercussionVolume(PercVolume volume)
{
    percussionVolume = volume;
    sendControl(Manual::Upper, Controller::percussionVolume, onOff(volume == PercVolume::Soft));
}

void CorvantheAudioEngine::setPercussionDecay(PercDecay decay)
{
    percussionDecay = decay;
    sendControl(Manual::Upper, Controller::percussionDecay, onOff(decay == PercDecay::Fast));
}

void CorvantheAudioEngine::setPercussionHarmonic(PercHarm harmonic)
{
    percussionHarmonic = harmonic;
    sendControl(Manual::Upper, Controller::percussionHarmonic, onOff(harmonic == PercHarm::Second));
}

void CorvantheAudioEngine::setVibratoUpper(bool on)
{
    vibratoUpper = on;
    sendControl(Manual::Upper, Controller::vibratoUpper, onOff(on));
}

// Also sent on the upper manual's channel; the controller number, not the channel, tells it from
// the upper vibrato.
void CorvantheAudioEngine::setVibratoLower(bool on)
{
    vibratoLower = on;
    sendControl(Manual::Upper, Controller::vibratoLower, onOff(on));
}

// The engine's knob reads value / 23 as its mode (V1, C1, V2, C2, V3, C3);
// the middle of each band keeps every position clear of its neighbours.
void CorvantheAudioEngine::setVibratoType(int position)
{
    // Position 2 sends 57, and 57 / 23 is 2 again; the last position, 5, sends 126, still within
    // the controller range.
    vibratoType = juce::jlimit(0, numVibratoPositions - 1, position);
    sendControl(Manual::Upper, Controller::vibratoType, 23 * vibratoType + 11);
}

void CorvantheAudioEngine::setRotarySpeed(RotarySpeed speed)
{
    // Stored as given; only the table index below is clamped. The table is needed because the
    // values do not rise with the speed: stop is 64, slow 0 and fast 127.
    rotarySpeed = speed;
    sendControl(Manual::Upper, Controller::rotarySpeed,
                rotarySpeedValues[juce::jlimit(0, 2, static_cast<int>(speed))]);
}

void CorvantheAudioEngine::setReverb(float level)
{
    // The stored level keeps its full precision while the engine gets steps of 1/127: 0.3 is
    // stored as it is and sent as 38.
    reverbLevel = clampToRange(level, unitRange);
    sendControl(Manual::Upper, Controller::reverb, controllerValue(reverbLevel));
}

void CorvantheAudioEngine::setExpression(float level)
{
    expressionLevel = clampToRange(level, unitRange);
    sendControl(Manual::Upper, Controller::expression, controllerValue(expressionLevel));
}

/* ---- direct settings ----------------------------------------------------- */

// The direct settings write their log lines once engineLock is released too,
// so a slow standard output never holds a note from the MIDI thread.
void CorvantheAudioEngine::setKeyclickLevel(float level)
{
    assertMessageThread();
    keyclickLevel = clampToRange(level, keyclickLevelRange);
    // Declared before the lock guard on purpose: locals are destroyed in reverse order, so the
    // lock is released before the held lines go out. Swapping the two would write them under the
    // lock.
    LogHold lines;
    std::lock_guard<std::mutex> lock(engineLock);
    if (engine)
        audio_engine_set_keyclick_level(engine, keyclickLevel);
}

void CorvantheAudioEngine::setAmpEnabled(bool on)
{
    assertMessageThread();
    ampEnabled = on;
    LogHold lines;
    std::lock_guard<std::mutex> lock(engineLock);
    if (engine)
        audio_engine_set_amp_enabled(engine, on);
}

// The field and the engine setter come as a pair from the one-line methods below and must name the
// same setting, since sendCachedSettings later sends each field through its own setter.
void CorvantheAudioEngine::setDirect(float& field, float value, void (*call)(corvanthe_engine*, float))
{
    assertMessageThread();
    // The amplifier and the equaliser share the range 0..10.
    static_assert(ampSettingRange.min == eqSettingRange.min && ampSettingRange.max == eqSettingRange.max);
    // A value of 12 is stored and sent as 10, so the getter shows what the engine was given.
    field = clampToRange(value, ampSettingRange);
    LogHold lines;
    std::lock_guard<std::mutex> lock(engineLock);
    if (engine)
        call(engine, field);
}

void CorvantheAudioEngine::setAmpGain(float value) { setDirect(ampGain, value, audio_engine_set_amp_gain); }
void CorvantheAudioEngine::setAmpBass(float value) { setDirect(ampBass, value, audio_engine_set_amp_bass); }
void CorvantheAudioEngine::setAmpMid(float value) { setDirect(ampMid, value, audio_engine_set_amp_mid); }
void CorvantheAudioEngine::setAmpTreble(float value) { setDirect(ampTreble, value, audio_engine_set_amp_treble); }
void CorvantheAudioEngine::setAmpVolume(float value) { setDirect(ampVolume, value, audio_engine_set_amp_volume); }
void CorvantheAudioEngine::setEQLow(float value) { setDirect(eqLow, value, audio_engine_set_eq_low); }
void CorvantheAudioEngine::setEQMid(float value) { setDirect(eqMid, value, audio_engine_set_eq_mid); }
void CorvantheAudioEngine::setEQHigh(float value) { setDirect(eqHigh, value, audio_engine_set_eq_high); }

void CorvantheAudioEngine::setAmpCabinet(int cabinet)
{
    assertMessageThread();
    // Limited to 0..4, so an index past the last cabinet selects the last one.
    ampCabinet = juce::jlimit(0, numCabinets - 1, cabinet);
    LogHold lines;
    std::lock_guard<std::mutex> lock(engineLock);
    if (engine)
        audio_engine_set_amp_cabinet(engine, ampCabinet);
}

void CorvantheAudioEngine::setRotor(int setting, float value)
{
    assertMessageThread();
    // The setting number is not checked; the callers below pass fixed numbers 0..7. The value is
    // stored unclamped, so a new engine receives exactly what was given.
    rotorSettings[setting] = value;
    // Marks even a given 0 as a real value for sendCachedSettings.
    rotorSettingGiven[setting] = true;
    std::lock_guard<std::mutex> lock(engineLock);
    if (engine)
        rotorSetters[setting](engine, value);
}

void CorvantheAudioEngine::setHornRPMSlow(float rpm) { setRotor(0, rpm); }
void CorvantheAudioEngine::setHornRPMFast(float rpm) { setRotor(1, rpm); }
void CorvantheAudioEngine::setDrumRPMSlow(float rpm) { setRotor(2, rpm); }
void CorvantheAudioEngine::setDrumRPMFast(float rpm) { setRotor(3, rpm); }
void CorvantheAudioEngine::setHornAcceleration(float value) { setRotor(4, value); }
void CorvantheAudioEngine::setHornDeceleration(float value) { setRotor(5, value); }
void CorvantheAudioEngine::setDrumAcceleration(float value) { setRotor(6, value); }
void CorvantheAudioEngine::setDrumDeceleration(float value) { setRotor(7, value); }

/* ---- events -------------------------------------------------------------- */

void CorvantheAudioEngine::handleNoteOn(int channel, int note, int velocity)
{
    // The lock keeps the instance alive for the length of the call. Without an engine the note is
    // dropped, not kept for later.
    std::lock_guard<std::mutex> lock(engineLock);
    if (engine)
        corvanthe_engine_note_on(engine, channel, note, velocity);
}

void CorvantheAudioEngine::handleNoteOff(int channel, int note)
{
    std::lock_guard<std::mutex> lock(engineLock);
    if (engine)
        corvanthe_engine_note_off(engine, channel, note);
}

void CorvantheAudioEngine::handleControlChange(int channel, int controller, int value)
{
    // Passes the message on with the caller's own channel and leaves the stored values alone, so
    // the getters do not show changes made this way.
    std::lock_guard<std::mutex> lock(engineLock);
    if (engine)
        corvanthe_engine_control_change(engine, channel, controller, value);
}

void CorvantheAudioEngine::handleProgramChange(int channel, int program)
{
    std::lock_guard<std::mutex> lock(engineLock);
    // Test and call share one lock, so stop cannot come between them.
    if (engine && corvanthe_engine_is_running(engine))
        corvanthe_engine_program_change(engine, channel, program);
}

void CorvantheAudioEngine::handleAllNotesOff()
{
    std::lock_guard<std::mutex> lock(engineLock);
    if (engine)
        corvanthe_engine_all_notes_off(engine);
}

/* ---- configuration file and readers -------------------------------------- */

bool CorvantheAudioEngine::loadConfigFile(const juce::File& file)
{
    assertMessageThread();
    if (!file.existsAsFile())
        return false;
    std::lock_guard<std::mutex> lock(engineLock);
    if (!engine)
        return false;
    const auto path = file.getFullPathName();
    // Only a result of exactly 1 counts as loaded.
    const bool loaded = corvanthe_engine_load_config(engine, path.toRawUTF8()) == 1;
    // Only a file the engine took is read again at the next restart: a
    // refused one must not replace the configuration the organ plays with.
    if (loaded)
        currentConfigFile = path;
    // Read again after a refusal too, so the stored channels match the engine's map whatever the
    // attempt did.
    readControlChannels();
    return loaded;
}

float CorvantheAudioEngine::getDrawbar(Manual manual, int index) const
{
    // An unknown drawbar reads as 0.5, the value every drawbar starts with.
    return isDrawbar(manual, index) ? drawbars[static_cast<int>(manual)][index] : 0.5f;
}

float CorvantheAudioEngine::getCpuLoad() const
{
    std::lock_guard<std::mutex> lock(engineLock);
    return corvanthe_engine_get_cpu_load(engine);
}

float CorvantheAudioEngine::getAudioLevelLeft() const
{
    std::lock_guard<std::mutex> lock(engineLock);
    return corvanthe_engine_get_audio_level_left(engine);
}

float CorvantheAudioEngine::getAudioLevelRight() const
{
    std::lock_guard<std::mutex> lock(engineLock);
    return corvanthe_engine_get_audio_level_right(engine);
}

bool CorvantheAudioEngine::isAudioStable() const
{
    std::lock_guard<std::mutex> lock(engineLock);
    return corvanthe_engine_is_audio_stable(engine);
}

bool CorvantheAudioEngine::needsRestart() const
{
    std::lock_guard<std::mutex> lock(engineLock);
    return corvanthe_engine_needs_restart(engine);
}

int CorvantheAudioEngine::getUnderflowCount() const
{
    std::lock_guard<std::mutex> lock(engineLock);
    return corvanthe_engine_get_underflow_count(engine);
}

bool CorvantheAudioEngine::restartAudio()
{
    // Unlike restart, this keeps the instance, so neither the settings nor the control channels
    // are given or read again.
    std::lock_guard<std::mutex> lock(engineLock);
    if (!engine)
        return false;
    streamLost = false;
    const bool started = corvanthe_engine_restart_audio(engine);
    lastError = started ? juce::String() : juce::String::fromUTF8(corvanthe_engine_get_start_error(engine));
    return started;
}

void CorvantheAudioEngine::clearRestartFlag()
{
    std::lock_guard<std::mutex> lock(engineLock);
    corvanthe_engine_clear_restart_flag(engine);
}

juce::String CorvantheAudioEngine::getAmpCabinetName(int index)
{
    return juce::String::fromUTF8(audio_engine_get_amp_cabinet_name(index));
}

corvanthe_engine* CorvantheAudioEngine::getEngineHandle() const
{
    // The lock covers only the copying of the pointer; the caller uses it outside the lock and
    // must not overlap a replacement.
    std::lock_guard<std::mutex> lock(engineLock);
    return engine;
}
