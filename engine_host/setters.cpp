// Direct parameter setters: message thread, each under param_lock so that no
// module changes while the callback renders a block. The modules clamp.
#include "../engine/engineLog.h"
#include "../engine/settingRange.h"
#include "../engine/tonegen.h"
#include "chain.h"
#include "engine_instance.h"

// Every setter takes param_lock inside a LogHold: a module's log line is
// formatted under the lock and written once the lock is released, so a slow
// standard output never holds the render callback.
static void setRotor(corvanthe_engine* e, rotor_parameter parameter, float value)
{
    // Without a rotor module the call does nothing, so callers need not know which modules were
    // built.
    if (!e || !e->modules.whirl)
        return;
    // Declared before the lock guard on purpose: locals are destroyed in reverse order, so the
    // lock is released first and the held lines are written after it.
    LogHold lines;
    std::lock_guard<std::mutex> params(e->param_lock);
    chainSetRotor(e, parameter, value);
}

void audio_engine_set_horn_rpm_slow(corvanthe_engine* e, float rpm)
{
    setRotor(e, rotorHornSlowRpm, rpm);
}

void audio_engine_set_horn_rpm_fast(corvanthe_engine* e, float rpm)
{
    setRotor(e, rotorHornFastRpm, rpm);
}

void audio_engine_set_drum_rpm_slow(corvanthe_engine* e, float rpm)
{
    setRotor(e, rotorDrumSlowRpm, rpm);
}

void audio_engine_set_drum_rpm_fast(corvanthe_engine* e, float rpm)
{
    setRotor(e, rotorDrumFastRpm, rpm);
}

void audio_engine_set_horn_acceleration(corvanthe_engine* e, float value)
{
    setRotor(e, rotorHornAcceleration, value);
}

void audio_engine_set_horn_deceleration(corvanthe_engine* e, float value)
{
    setRotor(e, rotorHornDeceleration, value);
}

void audio_engine_set_drum_acceleration(corvanthe_engine* e, float value)
{
    setRotor(e, rotorDrumAcceleration, value);
}

void audio_engine_set_drum_deceleration(corvanthe_engine* e, float value)
{
    setRotor(e, rotorDrumDeceleration, value);
}

void audio_engine_set_keyclick_level(corvanthe_engine* e, float level)
{
    // Has its own body instead of a shared helper because it checks another module and logs the
    // value itself.
    if (!e || !e->modules.tonegen)
        return;
    // Clamped here, before the module gets it, so that the line logged below shows the value
    // passed on and not the one asked for.
    const float v = clampToRange(level, keyclickLevelRange);
    {
        LogHold lines;
        std::lock_guard<std::mutex> params(e->param_lock);
        chainSetKeyclick(e, v);
    }
    // The gain appears as a factor and as a percentage: 0.25 is logged as 0.25 (25%).
    engineLog("[Corvanthe] Keyclick gain set to: %.2f (%.0f%%)\n", v, v * 100.0);
}

// The amplifier and the equaliser are single-instance modules: no pointer to
// check, only the handle.
static void setAmp(corvanthe_engine* e, amp_param_id parameter, float value)
{
    if (!e)
        return;
    LogHold lines;
    std::lock_guard<std::mutex> params(e->param_lock);
    chainSetAmp(parameter, value);
}

void audio_engine_set_amp_enabled(corvanthe_engine* e, bool enabled)
{
    // Amplifier parameters all travel as float, so the switch becomes exactly 1 or 0.
    setAmp(e, AMP_PARAM_ENABLED, enabled ? 1.0f : 0.0f);
}

void audio_engine_set_amp_gain(corvanthe_engine* e, float value)
{
    setAmp(e, AMP_PARAM_GAIN, value);
}

void audio_engine_set_amp_bass(corvanthe_engine* e, float value)
{
    setAmp(e, AMP_PARAM_BASS, value);
}

void audio_engine_set_amp_mid(corvanthe_engine* e, float value)
{
    setAmp(e, AMP_PARAM_MID, value);
}

void audio_engine_set_amp_treble(corvanthe_engine* e, float value)
{
    setAmp(e, AMP_PARAM_TREBLE, value);
}

void audio_engine_set_amp_volume(corvanthe_engine* e, float value)
{
    setAmp(e, AMP_PARAM_VOLUME, value);
}

void audio_engine_set_amp_cabinet(corvanthe_engine* e, int cabinet)
{
    // The cabinet index goes through the same float path; small integers convert exactly, so the
    // index arrives unchanged.
    setAmp(e, AMP_PARAM_CABINET, static_cast<float>(cabinet));
}

const char* audio_engine_get_amp_cabinet_name(int index)
{
    // Needs no engine handle; the index is passed on unchecked, so its range is the chain's
    // concern.
    return chainAmpCabinetName(index);
}

static void setEq(corvanthe_engine* e, eq_band band, float value)
{
    if (!e)
        return;
    LogHold lines;
    // Same order as in setAmp: the hold outlives the lock, and the band changes between two
    // rendered blocks, not within one.
    std::lock_guard<std::mutex> params(e->param_lock);
    chainSetEq(band, value);
}

void audio_engine_set_eq_low(corvanthe_engine* e, float value)
{
    setEq(e, eqBandLow, value);
}

void audio_engine_set_eq_mid(corvanthe_engine* e, float value)
{
    setEq(e, eqBandMid, value);
}

void audio_engine_set_eq_high(corvanthe_engine* e, float value)
{
    setEq(e, eqBandHigh, value);
}

float audio_engine_get_eq_low(const corvanthe_engine* e)
{
    // The handle only decides whether to ask: the value comes from the single equaliser, and a
    // null handle reads as 0.
    return e ? chainGetEq(eqBandLow) : 0.0f;
}

float audio_engine_get_eq_mid(const corvanthe_engine* e)
{
    return e ? chainGetEq(eqBandMid) : 0.0f;
}

float audio_engine_get_eq_high(const corvanthe_engine* e)
{
    return e ? chainGetEq(eqBandHigh) : 0.0f;
}
