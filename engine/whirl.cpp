/*
 * Turns settings into the values the rotary speaker's render works from: defaults, filter
 * coefficients, microphone width gains and rotor speed targets. A setter stores its value and then
 * refreshes what depends on it, so filter setters go through whirlComputeSection and RPM setters
 * through computeRotationSpeeds. Speed choices meet in useRevOption, which sets targets and
 * directions but leaves the current rotor speeds alone. Both filters and speeds need sampleRateHz:
 * while it is 0, sections are not computed and the speed pairs hold zeros.
 */
#include "whirl.h"

#include "eqcomp.h"
#include "whirlInternal.h"

#include "controlFunctions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

/* ---- defaults ------------------------------------------------------------ */

static void setWidthGains(float* gains, int rotor, float width)
{
    // rotor 0 drum, 1 horn; the gains interleave drum and horn.
    const float p = width > 0 ? std::min(width, 1.0f) : 0.0f;
    const float n = width < 0 ? std::min(-width, 1.0f) : 0.0f;
    // The squares in each pair of gains, 1-p with p and n with 1-n, add up to 1, so moving the
    // width keeps the power. Width 0.5 gives 0.707, 0.707, 0, 1; width -1 gives 1, 0, 1, 0.
    gains[0 + rotor] = sqrtf(1.0f - p);
    gains[2 + rotor] = sqrtf(p);
    gains[4 + rotor] = sqrtf(n);
    gains[6 + rotor] = sqrtf(1.0f - n);
}

// Leaves the sample rate, the controls pointer, the tables and the filter sections' coefficients
// untouched. On a built module the new filter settings therefore take effect at the next
// recompute.
static void setDefaults(whirl_module* w)
{
    w->bypass = 0;
    w->hornBrakePos = 0;
    w->drumBrakePos = 0;
    w->hornAngle = 0;
    w->drumAngle = 0;
    w->hornMicAngleFactor = 0;

    w->hornSlowRpm = 40.32f;
    w->hornFastRpm = 423.36f;
    w->drumSlowRpm = 36.0f;
    w->drumFastRpm = 357.3f;
    w->hornAccelerationS = 0.161f;
    w->hornDecelerationS = 0.321f;
    w->drumAccelerationS = 4.127f;
    w->drumDecelerationS = 1.371f;

    // With the pairs zeroed, any selection made before computeRotationSpeeds has run sets both
    // targets to 0.
    memset(w->speedPairs, 0, sizeof w->speedPairs);
    // A pair is 3 x horn state + drum state, with states stop, slow, fast. Slow is 3 x 1 + 1 = 4,
    // stop is 0 and fast is 3 x 2 + 2 = 8.
    w->presetToPair[0] = 4;
    w->presetToPair[1] = 0;
    w->presetToPair[2] = 8;
    w->preset = 0;
    w->hornDirection = 0;
    w->drumDirection = 0;
    w->hornSpeed = 0;
    w->drumSpeed = 0;
    w->hornTarget = 0;
    w->drumTarget = 0;

    w->hornRadiusCm = 19.2f;
    w->drumRadiusCm = 22.0f;
    w->speedOfSoundMps = 340.0f;
    w->micDistanceCm = 42.0f;
    w->hornOffsetXCm = 0;
    w->hornOffsetZCm = 0;

    w->drumFilterType = whirlDefaultDrumFilterType;
    w->drumFilterHz = whirlDefaultDrumFilterHz;
    w->drumFilterQ = whirlDefaultDrumFilterQ;
    w->drumFilterGainDb = whirlDefaultDrumFilterGainDb;
    w->hornFilterAType = whirlDefaultHornFilterAType;
    w->hornFilterAHz = whirlDefaultHornFilterAHz;
    w->hornFilterAQ = whirlDefaultHornFilterAQ;
    w->hornFilterAGainDb = whirlDefaultHornFilterAGainDb;
    w->hornFilterBType = whirlDefaultHornFilterBType;
    w->hornFilterBHz = whirlDefaultHornFilterBHz;
    w->hornFilterBQ = whirlDefaultHornFilterBQ;
    w->hornFilterBGainDb = whirlDefaultHornFilterBGainDb;

    w->combAFeedback = 0;
    w->combADelay = 0;
    w->combBFeedback = 0;
    w->combBDelay = 0;

    w->hornLevel = 0.7f;
    w->hornLeak = 0.15f;
    w->drumWidth = 0;
    w->hornWidth = 0;
    // The width setters return early when the width equals the stored one, here 0, so the gains
    // must be filled in now. Each rotor gets 1, 0, 0, 1.
    setWidthGains(w->widthGains, 0, 0.0f);
    setWidthGains(w->widthGains, 1, 0.0f);
}

whirl_module* allocWhirl()
{
    // Zero filling matters beyond the defaults: it leaves sampleRateHz at 0 and controls null, the
    // two states that computeRotationSpeeds and report test for.
    auto* w = static_cast<whirl_module*>(calloc(1, sizeof(whirl_module)));
    if (!w)
        return nullptr;
    setDefaults(w);
    return w;
}

void freeWhirl(whirl_module* w)
{
    free(w);
}

void initValues(whirl_module* w)
{
    setDefaults(w);
}

/* ---- filters ------------------------------------------------------------- */

bool whirlFilterIsValid(double type, double frequencyHz, double q, double gainDb, double sampleRateHz)
{
    // All limits but the type's are exclusive, and a NaN fails its comparison. At 48000 Hz the
    // frequency must lie between 9.6 and 23990.4 Hz; a rate of 0 makes the ratio infinite, which
    // is refused too.
    const double t = std::trunc(type);
    const double f = frequencyHz / sampleRateHz;
    return q > 0.1 && q < 6.0 && f > 0.0002 && f < 0.4998 && gainDb > -48.0 && gainDb < 48.0 && t >= 0 &&
           t <= numFilterTypes - 1;
}

bool whirlComputeSection(whirl_biquad* s, double type, double frequencyHz, double q, double gainDb,
                         double sampleRateHz)
{
    // A refusal keeps the last good coefficients, though the caller has already stored the
    // setting. These limits are tighter than the setters': a Q of 0.05 is stored but does not
    // reach the section until a valid Q replaces it.
    if (!whirlFilterIsValid(type, frequencyHz, q, gainDb, sampleRateHz))
        return false;
    double C[6];
    eqCompute(static_cast<int>(std::trunc(type)), C, frequencyHz, q, gainDb, sampleRateHz);
    // Only coefficients are replaced; z1 and z2 keep their values, so a running filter carries its
    // state across the change.
    s->a1 = static_cast<float>(C[EQC_A1]);
    s->a2 = static_cast<float>(C[EQC_A2]);
    s->b0 = static_cast<float>(C[EQC_B0]);
    s->b1 = static_cast<float>(C[EQC_B1]);
    s->b2 = static_cast<float>(C[EQC_B2]);
    return true;
}

static void recomputeHornA(whirl_module* w)
{
    whirlComputeSection(&w->hornSectionA, w->hornFilterAType, w->hornFilterAHz, w->hornFilterAQ,
                        w->hornFilterAGainDb, w->sampleRateHz);
}

static void recomputeHornB(whirl_module* w)
{
    whirlComputeSection(&w->hornSectionB, w->hornFilterBType, w->hornFilterBHz, w->hornFilterBQ,
                        w->hornFilterBGainDb, w->sampleRateHz);
}

static void recomputeDrum(whirl_module* w)
{
    // The right section gets the same inputs as the left, so both sides either change together or
    // stay as they were.
    if (whirlComputeSection(&w->drumSectionLeft, w->drumFilterType, w->drumFilterHz, w->drumFilterQ,
                            w->drumFilterGainDb, w->sampleRateHz))
        whirlComputeSection(&w->drumSectionRight, w->drumFilterType, w->drumFilterHz, w->drumFilterQ,
                            w->drumFilterGainDb, w->sampleRateHz);
}

void isetHornFilterAType(whirl_module* w, int type)
{
    // The type is folded into range instead of refused, so 9 becomes 0. The float field holds such
    // small whole numbers exactly.
    w->hornFilterAType = static_cast<float>(nonNegativeRemainder(type, numFilterTypes));
    recomputeHornA(w);
}

void fsetHornFilterAFrequency(whirl_module* w, float hz)
{
    // Written as a negated range test so that NaN, for which both comparisons are false, is
    // refused as well. The other float filter setters do the same.
    if (!(hz >= 250.0f && hz <= 8000.0f))
        return;
    w->hornFilterAHz = hz;
    recomputeHornA(w);
}

void fsetHornFilterAQ(whirl_module* w, float q)
{
    if (!(q >= 0.01f && q <= 6.0f))
        return;
    w->hornFilterAQ = q;
    recomputeHornA(w);
}

void fsetHornFilterAGain(whirl_module* w, float gainDb)
{
    if (!(gainDb >= -48.0f && gainDb <= 48.0f))
        return;
    w->hornFilterAGainDb = gainDb;
    recomputeHornA(w);
}

void isetHornFilterBType(whirl_module* w, int type)
{
    w->hornFilterBType = static_cast<float>(nonNegativeRemainder(type, numFilterTypes));
    recomputeHornB(w);
}

void fsetHornFilterBFrequency(whirl_module* w, float hz)
{
    if (!(hz >= 250.0f && hz <= 8000.0f))
        return;
    w->hornFilterBHz = hz;
    recomputeHornB(w);
}

void fsetHornFilterBQ(whirl_module* w, float q)
{
    if (!(q >= 0.01f && q <= 6.0f))
        return;
    w->hornFilterBQ = q;
    recomputeHornB(w);
}

void fsetHornFilterBGain(whirl_module* w, float gainDb)
{
    if (!(gainDb >= -48.0f && gainDb <= 48.0f))
        return;
    w->hornFilterBGainDb = gainDb;
    recomputeHornB(w);
}

void isetDrumFilterType(whirl_module* w, int type)
{
    w->drumFilterType = nonNegativeRemainder(type, numFilterTypes);
    recomputeDrum(w);
}

void fsetDrumFilterFrequency(whirl_module* w, float hz)
{
    if (!(hz >= 20.0f && hz <= 8000.0f))
        return;
    w->drumFilterHz = hz;
    recomputeDrum(w);
}

void fsetDrumFilterQ(whirl_module* w, float q)
{
    if (!(q >= 0.01f && q <= 6.0f))
        return;
    w->drumFilterQ = q;
    recomputeDrum(w);
}

void fsetDrumFilterGain(whirl_module* w, float gainDb)
{
    if (!(gainDb >= -48.0f && gainDb <= 48.0f))
        return;
    w->drumFilterGainDb = gainDb;
    recomputeDrum(w);
}

void fsetDrumMicWidth(whirl_module* w, float width)
{
    if (width == w->drumWidth)
        return;
    // The width is stored unclamped while the gains clamp it: 3 is kept as 3 but gives the gains
    // of 1.
    w->drumWidth = width;
    setWidthGains(w->widthGains, 0, width);
}

void fsetHornMicWidth(whirl_module* w, float width)
{
    if (width == w->hornWidth)
        return;
    w->hornWidth = width;
    setWidthGains(w->widthGains, 1, width);
}

/* ---- speed selection ----------------------------------------------------- */

// Reports go nowhere before the build has given the controller-function table.
static void report(whirl_module* w, const char* name, unsigned value)
{
    if (w->controls)
        notifyControlChangeByName(w->controls, name, value);
}

// Sets where the rotors should go, not their present speed. The direction follows from comparing
// target and speed; when they are equal it keeps its previous value.
static void selectPair(whirl_module* w, int pair)
{
    const whirl_speed_pair& p = w->speedPairs[nonNegativeRemainder(pair, whirlNumPairs)];
    w->hornTarget = p.horn;
    w->drumTarget = p.drum;
    if (w->hornTarget > w->hornSpeed)
        w->hornDirection = 1;
    else if (w->hornTarget < w->hornSpeed)
        w->hornDirection = -1;
    if (w->drumTarget > w->drumSpeed)
        w->drumDirection = 1;
    else if (w->drumTarget < w->drumSpeed)
        w->drumDirection = -1;
}

// The "rotary.speed-select" value of a pair: ceil(k x 15.875), which reads
// back as the same pair.
static unsigned pairReportValue(int pair)
{
    // Pair 4 gives 63.5, rounded up to 64, and revControlAll turns 64 back into 64 x 137 >> 11 =
    // 4.
    return static_cast<unsigned>(std::ceil(nonNegativeRemainder(pair, whirlNumPairs) * 15.875));
}

// Horn stop, slow, fast give presets 1, 0, 2, reported as 64, 0, 127.
static void setPresetFromPair(whirl_module* w, int pair)
{
    static const int presetByHornState[3] = { 1, 0, 2 };
    static const unsigned reportByHornState[3] = { 64, 0, 127 };
    // The drum state is dropped here: pair 5, horn slow with drum fast, counts as preset 0. The
    // reported values 0, 64 and 127 map back to presets 0, 1 and 2 in revControl.
    const int hornState = nonNegativeRemainder(pair, whirlNumPairs) / 3;
    w->preset = presetByHornState[hornState];
    report(w, "rotary.speed-preset", reportByHornState[hornState]);
}

// The common path for speed changes. The pair is selected before anything is reported, and without
// flag 2 w->preset stays as it was.
void useRevOption(whirl_module* w, int pair, int flags)
{
    const int k = nonNegativeRemainder(pair, whirlNumPairs);
    selectPair(w, k);
    if (flags & 1)
        report(w, "rotary.speed-select", pairReportValue(k));
    if (flags & 2)
        setPresetFromPair(w, k);
}

void setRevSelect(whirl_module* w, int preset)
{
    w->preset = nonNegativeRemainder(preset, 3);
    // Flag 1 alone is enough, as the preset has just been stored; only the pair, which the caller
    // did not name, is reported.
    useRevOption(w, w->presetToPair[w->preset], 1);
}

void computeRotationSpeeds(whirl_module* w)
{
    // Before the build there is no rate; the build computes the pairs again.
    // Divided, not multiplied by a reciprocal, so the targets round exactly as
    // the render's own speed thresholds do.
    const double samplesPerMinute = 60.0 * w->sampleRateHz;
    // At 48000 Hz a minute has 2,880,000 samples, so 40.32 rpm becomes 0.000014 turns per sample.
    auto turns = [&](float rpm) { return w->sampleRateHz > 0 ? rpm / samplesPerMinute : 0.0; };
    const double horn[3] = { 0.0, turns(w->hornSlowRpm), turns(w->hornFastRpm) };
    const double drum[3] = { 0.0, turns(w->drumSlowRpm), turns(w->drumFastRpm) };
    for (int h = 0; h < 3; ++h)
        for (int d = 0; d < 3; ++d)
            w->speedPairs[3 * h + d] = { horn[h], drum[d] };
    w->presetToPair[0] = 4;
    w->presetToPair[1] = 0;
    w->presetToPair[2] = 8;
    w->preset = nonNegativeRemainder(w->preset, 3);
    // Reselecting moves the targets to the new speeds at once. It goes by preset, so a mixed pair
    // is not kept: after pair 5 the preset is 0 and pair 4 is selected.
    useRevOption(w, w->presetToPair[w->preset], 1);
}

/* ---- controller functions ------------------------------------------------ */

static whirl_module* W(void* w)
{
    // The cast is unchecked: the pointer registered with these controller functions must be a
    // whirl_module.
    return static_cast<whirl_module*>(w);
}

void setWhirlSustainPedal(void* m, unsigned char v)
{
    whirl_module* w = W(m);
    if (v < 64)
        return;
    // Values below 64, such as a pedal release, do nothing, so each press toggles: slow goes to
    // fast, stop or fast goes to slow. Flag 2 updates the preset, which the next press relies on.
    useRevOption(w, w->preset == 0 ? 8 : 4, 3);
}

void revControl(void* m, unsigned char v)
{
    // Splits 0..127 into three: 0..42 slow, 43..85 stop, 86..127 fast. The remainder keeps bytes
    // from 129 up within the three presets.
    setRevSelect(W(m), ((v * 191) >> 13) % 3);
}

void revControlAll(void* m, unsigned char v)
{
    // The pair's horn state is v / 45; setPresetFromPair reads the same.
    useRevOption(W(m), ((v * 137) >> 11) % whirlNumPairs, 2);
}

static float typeFromValue(unsigned char v)
{
    // The same scaling as revControlAll: 0..14 gives type 0 and 127 gives type 8.
    return static_cast<float>(((v * 137) >> 11) % numFilterTypes);
}

static float frequencyFromValue(unsigned char v)
{
    // A square law from 250 to 8000 Hz, finer at the low end; 16129 is 127 squared. The middle
    // value 64 gives about 2218 Hz.
    return static_cast<float>(250.0 + 7750.0 * v * v / 16129.0);
}

static float qFromValue(unsigned char v)
{
    return static_cast<float>(v / 127.0 * 5.99 + 0.01);
}

static float gainFromValue(unsigned char v)
{
    // Zero decibels falls between two steps: 63 gives about -0.38 dB and 64 about +0.38 dB.
    return static_cast<float>(v / 127.0 * 96.0 - 48.0);
}

void setHornFilterAType(void* m, unsigned char v)
{
    // The controller setters skip the range tests of the typed ones, since the conversions bound
    // the result for values up to 127.
    W(m)->hornFilterAType = typeFromValue(v);
    recomputeHornA(W(m));
}

void setHornFilterAFrequency(void* m, unsigned char v)
{
    W(m)->hornFilterAHz = frequencyFromValue(v);
    recomputeHornA(W(m));
}

void setHornFilterAQ(void* m, unsigned char v)
{
    W(m)->hornFilterAQ = qFromValue(v);
    recomputeHornA(W(m));
}

void setHornFilterAGain(void* m, unsigned char v)
{
    W(m)->hornFilterAGainDb = gainFromValue(v);
    recomputeHornA(W(m));
}

void setHornFilterBType(void* m, unsigned char v)
{
    W(m)->hornFilterBType = typeFromValue(v);
    recomputeHornB(W(m));
}

void setHornFilterBFrequency(void* m, unsigned char v)
{
    W(m)->hornFilterBHz = frequencyFromValue(v);
    recomputeHornB(W(m));
}

void setHornFilterBQ(void* m, unsigned char v)
{
    W(m)->hornFilterBQ = qFromValue(v);
    recomputeHornB(W(m));
}

void setHornFilterBGain(void* m, unsigned char v)
{
    W(m)->hornFilterBGainDb = gainFromValue(v);
    recomputeHornB(W(m));
}

void setHornBrakePosition(void* m, unsigned char v)
{
    // Value 0 means no stop position; 1..127 become positions from 1/127 to 1.
    W(m)->hornBrakePos = v / 127.0;
}

void setDrumBrakePosition(void* m, unsigned char v)
{
    W(m)->drumBrakePos = v / 127.0;
}

void setHornAcceleration(void* m, unsigned char v)
{
    // The added 0.01 keeps the time constant above zero; 127 gives about 1.6 s. The drum setters
    // divide by 14 instead and reach about 9.1 s.
    W(m)->hornAccelerationS = static_cast<float>(v / 80.0 + 0.01);
}

void setHornDeceleration(void* m, unsigned char v)
{
    W(m)->hornDecelerationS = static_cast<float>(v / 80.0 + 0.01);
}

void setDrumAcceleration(void* m, unsigned char v)
{
    W(m)->drumAccelerationS = static_cast<float>(v / 14.0 + 0.01);
}

void setDrumDeceleration(void* m, unsigned char v)
{
    W(m)->drumDecelerationS = static_cast<float>(v / 14.0 + 0.01);
}

/* ---- direct settings ----------------------------------------------------- */

static bool storeClamped(float* field, float value, setting_range range)
{
    // Tested before clamping, so that an infinity is ignored and not turned into a range limit. A
    // false result tells the RPM setters that nothing changed.
    if (!std::isfinite(value))
        return false;
    *field = clampToRange(value, range);
    return true;
}

void whirlSetHornSlowRpm(whirl_module* w, float rpm)
{
    // The speed pairs hold turns per sample, so a new RPM has no effect until they are recomputed.
    // This also reports the selected pair.
    if (storeClamped(&w->hornSlowRpm, rpm, hornSlowRpmRange))
        computeRotationSpeeds(w);
}

void whirlSetHornFastRpm(whirl_module* w, float rpm)
{
    if (storeClamped(&w->hornFastRpm, rpm, hornFastRpmRange))
        computeRotationSpeeds(w);
}

void whirlSetDrumSlowRpm(whirl_module* w, float rpm)
{
    if (storeClamped(&w->drumSlowRpm, rpm, drumSlowRpmRange))
        computeRotationSpeeds(w);
}

void whirlSetDrumFastRpm(whirl_module* w, float rpm)
{
    if (storeClamped(&w->drumFastRpm, rpm, drumFastRpmRange))
        computeRotationSpeeds(w);
}

void whirlSetHornAcceleration(whirl_module* w, float seconds)
{
    // No value in the record is derived from a time constant here, so the result needs no
    // follow-up.
    storeClamped(&w->hornAccelerationS, seconds, hornSpeedChangeRange);
}

void whirlSetHornDeceleration(whirl_module* w, float seconds)
{
    storeClamped(&w->hornDecelerationS, seconds, hornSpeedChangeRange);
}

void whirlSetDrumAcceleration(whirl_module* w, float seconds)
{
    storeClamped(&w->drumAccelerationS, seconds, drumSpeedChangeRange);
}

void whirlSetDrumDeceleration(whirl_module* w, float seconds)
{
    storeClamped(&w->drumDecelerationS, seconds, drumSpeedChangeRange);
}
