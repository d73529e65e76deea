// Drawbars, swell pedals and percussion: the player's controls of the tone
// generator. They only change fields; the next fragment turns them into sound.
// All of them run on the audio thread between fragments.
#include "tonegen.h"

#include "controlFunctions.h"
#include "modules.h"

#include <cmath>

/* ---- drawbars ------------------------------------------------------------ */

void applyDrawbarSetting(tonegen_module* t, int bus, int setting)
{
    // Raised before the early return below, so it is set even when a move of the muted trigger bus
    // changes no level.
    t->drawbarsChanged = 1;
    // The setting is remembered whether percussion is on or off. setPercussionEnabled reads it
    // when it switches off, so a drawbar moved while its bus was muted comes back at its latest
    // position.
    if (bus == t->percussionTriggerBus) {
        t->percussionTriggerSetting = setting;
        if (t->percussionEnabled)
            return;  // the trigger bus stays muted while percussion is on
    }
    // The gain table has a row per bus and a column per setting. Nothing is limited here, so
    // callers must pass a valid bus and a setting from 0 to 8.
    t->busLevels[bus] = t->drawbarGains[bus][setting];
}

// Controller value 0 is the drawbar fully out (setting 8, loudest).
static void setDrawbarFromValue(void* module, int bus, unsigned char v)
{
    const unsigned value = v > 127 ? 127u : v;
    // Rounds to the nearest of nine settings: value 127 gives 0, value 0 gives 8, and 64 gives 63
    // * 8 / 127 = 3.97, so 4.
    const int setting = static_cast<int>(std::rint((127 - value) * 8.0 / 127.0));
    applyDrawbarSetting(static_cast<tonegen_module*>(module), bus, setting);
}

// The callback signature has no room for a bus number, so each bus gets a function of its own with
// the number built in.
#define DRAWBAR_FUNCTION(n) \
    void setDrawbar##n(void* t, unsigned char v) { setDrawbarFromValue(t, n, v); }
// The numbers expanded here must match the table below, which lists the functions in bus order so
// that the index is the bus.
DRAWBAR_FUNCTION(0) DRAWBAR_FUNCTION(1) DRAWBAR_FUNCTION(2) DRAWBAR_FUNCTION(3) DRAWBAR_FUNCTION(4)
DRAWBAR_FUNCTION(5) DRAWBAR_FUNCTION(6) DRAWBAR_FUNCTION(7) DRAWBAR_FUNCTION(8) DRAWBAR_FUNCTION(9)
DRAWBAR_FUNCTION(10) DRAWBAR_FUNCTION(11) DRAWBAR_FUNCTION(12) DRAWBAR_FUNCTION(13) DRAWBAR_FUNCTION(14)
DRAWBAR_FUNCTION(15) DRAWBAR_FUNCTION(16) DRAWBAR_FUNCTION(17) DRAWBAR_FUNCTION(18) DRAWBAR_FUNCTION(19)
DRAWBAR_FUNCTION(20) DRAWBAR_FUNCTION(21) DRAWBAR_FUNCTION(22) DRAWBAR_FUNCTION(23) DRAWBAR_FUNCTION(24)
DRAWBAR_FUNCTION(25) DRAWBAR_FUNCTION(26)
#undef DRAWBAR_FUNCTION

void (*const drawbarFunctions[numBuses])(void*, unsigned char) = {
    setDrawbar0, setDrawbar1, setDrawbar2, setDrawbar3, setDrawbar4, setDrawbar5, setDrawbar6,
    setDrawbar7, setDrawbar8, setDrawbar9, setDrawbar10, setDrawbar11, setDrawbar12, setDrawbar13,
    setDrawbar14, setDrawbar15, setDrawbar16, setDrawbar17, setDrawbar18, setDrawbar19, setDrawbar20,
    setDrawbar21, setDrawbar22, setDrawbar23, setDrawbar24, setDrawbar25, setDrawbar26,
};

void setDrawBars(corvanthe_modules* m, unsigned int manual, const int settings[busesPerManual])
{
    tonegen_module* t = m->tonegen;
    // Each manual owns a run of busesPerManual consecutive buses; a number other than 1 or 2
    // selects the first run.
    const int base = manual == 1 ? busesPerManual : manual == 2 ? 2 * busesPerManual : 0;
    for (int d = 0; d < busesPerManual; ++d) {
        // Limited here so no caller can index outside the gain table.
        const int s = settings[d] < 0 ? 0 : settings[d] > 8 ? 8 : settings[d];
        applyDrawbarSetting(t, base + d, s);
        // The value reported is the inverse of setDrawbarFromValue: setting 4 gives 127 - 63 = 64,
        // which converts back to 4. The integer division keeps this true for all nine settings.
        if (m->controls)
            notifyControlChangeById(m->controls, static_cast<unsigned>(base + d),
                                    static_cast<unsigned>(127 - s * 127 / 8));
    }
}

/* ---- swell pedals -------------------------------------------------------- */

// Both pedals set one gain; each reports its value under the other's name so
// the recorded values of both follow the last one moved.
static void setSwell(tonegen_module* t, unsigned char v, const char* otherPedal)
{
    // Pedal value 127 gives exactly outputLevel and 0 gives silence, linearly in between. A later
    // change of outputLevel reaches swellGain only when this is computed again.
    t->swellGain = static_cast<float>(v) * t->outputLevel / 127.0f;
    if (t->controls)
        notifyControlChangeByName(t->controls, otherPedal, v);
}

void setSwellPedal1FromMIDI(void* t, unsigned char v)
{
    setSwell(static_cast<tonegen_module*>(t), v, "swellpedal2");
}

void setSwellPedal2FromMIDI(void* t, unsigned char v)
{
    setSwell(static_cast<tonegen_module*>(t), v, "swellpedal1");
}

/* ---- percussion ---------------------------------------------------------- */

static float decayFactorInUse(const tonegen_module* t)
{
    // Index layout: soft adds 1 and slow adds 2, so normal fast is 0, soft fast 1, normal slow 2
    // and soft slow 3. recomputePercussionDecays fills the table in the same layout; change both
    // together.
    return t->percussionDecays[(t->percussionSoft ? 1 : 0) + (t->percussionFast ? 0 : 2)];
}

void setPercussionEnabled(tonegen_module* t, int on)
{
    // A negative trigger bus means that no drawbar is given up for percussion, so only the routing
    // bit and the flag change.
    const int trigger = t->percussionTriggerBus;
    if (on) {
        t->routing |= routePercussion;
        if (trigger >= 0) {
            t->busLevels[trigger] = 0.0f;
            t->drawbarsChanged = 1;
        }
    } else {
        t->routing &= ~routePercussion;
        if (trigger >= 0) {
            // Goes straight to the gain table rather than through applyDrawbarSetting, which would
            // return early because percussionEnabled is still set at this point.
            t->busLevels[trigger] = t->drawbarGains[trigger][t->percussionTriggerSetting];
            t->drawbarsChanged = 1;
        }
    }
    t->percussionEnabled = on ? 1 : 0;
}

void setPercEnableFromMIDI(void* t, unsigned char v)
{
    // The switch controllers here split at the middle: 0 to 63 is off, 64 to 127 is on.
    setPercussionEnabled(static_cast<tonegen_module*>(t), v >= 64);
}

void setPercussionVolume(tonegen_module* t, int soft)
{
    const int isSoft = soft ? 1 : 0;
    t->percussionSoft = isSoft;
    // The start level is a product taken now, so a later change to percussionGain or either start
    // value shows only after this function runs again.
    t->percussionStartLevel = t->percussionGain * (isSoft ? t->percussionSoftStart : t->percussionNormalStart);
    t->percussionSwellFactor = t->percussionSwellFactors[isSoft];
    // Soft and normal start from different levels and so have separate factors; the one in use
    // must follow the switch.
    t->percussionDecay = decayFactorInUse(t);
}

void setPercVolumeFromMIDI(void* t, unsigned char v)
{
    setPercussionVolume(static_cast<tonegen_module*>(t), v >= 64);
}

void setPercussionFast(tonegen_module* t, int fast)
{
    t->percussionFast = fast ? 1 : 0;
    t->percussionDecay = decayFactorInUse(t);
}

void setPercDecayFromMIDI(void* t, unsigned char v)
{
    setPercussionFast(static_cast<tonegen_module*>(t), v >= 64);
}

void setPercussionFirst(tonegen_module* t, int first)
{
    // Only the bus that percussion reads changes; the trigger bus and its muting stay as they are.
    t->percussionBus = first ? t->percussionBusA : t->percussionBusB;
}

void setPercHarmonicFromMIDI(void* t, unsigned char v)
{
    setPercussionFirst(static_cast<tonegen_module*>(t), v >= 64);
}

// Finds the factor f for which a * f^n = b, so multiplying by it once per sample takes a level
// from a to b in n samples. The negated tests also catch values that are not numbers.
double getPercDecayConst_spl(double a, double b, double n)
{
    // No finite factor moves a level from or to zero (or across it): keep it.
    if (!(a > 0.0) || !(b > 0.0) || !(n > 0.0))
        return 1.0;
    // From 1.0 to 0.001 in 48000 samples: ln(0.001) / 48000 = -0.000144, a factor of about
    // 0.999856.
    return std::exp(std::log(b / a) / n);
}

double getPercDecayConst_sec(double a, double b, double t)
{
    // Reads the global sample rate, so factors computed before the rate changes no longer fit
    // their decay times.
    return getPercDecayConst_spl(a, b, t * SampleRateD);
}

// Each factor takes its start level down by 60 dB in the decay time.
static void recomputePercussionDecays(tonegen_module* t)
{
    // The target below is the fixed level 0.001, whatever the start: a start of 1.0 falls by 60
    // dB, one of 0.5 by about 54 dB.
    const double starts[2] = { t->percussionNormalStart, t->percussionSoftStart };
    const double times[2] = { t->percussionFastSeconds, t->percussionSlowSeconds };
    for (int slow = 0; slow < 2; ++slow)
        for (int soft = 0; soft < 2; ++soft)
            t->percussionDecays[soft + 2 * slow] =
                static_cast<float>(getPercDecayConst_sec(starts[soft], 0.001, times[slow]));
    // The copy in use is separate from the table and has to be refreshed whenever the table is.
    t->percussionDecay = decayFactorInUse(t);
}

void setFastPercussionDecay(tonegen_module* t, double seconds)
{
    // A time of zero or less becomes 0.1 s; otherwise the factor would come out as 1.0 and the
    // note would not decay.
    t->percussionFastSeconds = seconds <= 0.0 ? 0.1 : seconds;
    recomputePercussionDecays(t);
}

void setSlowPercussionDecay(tonegen_module* t, double seconds)
{
    t->percussionSlowSeconds = seconds <= 0.0 ? 0.1 : seconds;
    recomputePercussionDecays(t);
}

void setNormalPercussionGain(tonegen_module* t, double g)
{
    // Stores the value only. setPercussionVolume turns it into a start level and
    // recomputePercussionDecays into decay factors.
    t->percussionNormalStart = static_cast<float>(g);
}

void setSoftPercussionGain(tonegen_module* t, double g)
{
    t->percussionSoftStart = static_cast<float>(g);
}

void setPercussionGainScaling(tonegen_module* t, double g)
{
    // Scales the start level for both volumes, but does not enter the decay factors.
    t->percussionGain = static_cast<float>(g);
}
