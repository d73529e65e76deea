// The rotary speaker's build: controller functions, filters, distance
// tables, sound paths and the horn's angle-dependent response.
#include "whirl.h"

#include "whirlInternal.h"

#include "controlFunctions.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// One corner of a piecewise-linear curve. Within a column the rows must start at 0 and rise
// strictly: buildHornTables fills rows only from one point up to the next, so a gap at the start
// or a step backwards would leave rows unwritten or write them twice.
struct breakpoint {
    int row;
    double value;
};

// Borrows a static array and carries its length, because the five columns have different numbers
// of points.
struct breakpoint_column {
    const breakpoint* points;
    int count;
};

// The horn's five-tap response against its angle, before normalisation:
// column j weighs the horn signal delayed by j samples. Row 0 points the
// horn mouth at the microphone.
const breakpoint c0[] = {
    { 0, 2.82 },     { 709, 2.313 },  { 1365, 1.492 },  { 2034, 0.926 },  { 2730, 0.836 },  { 3399, 0.866 },
    { 4123, 0.792 }, { 4551, 0.777 }, { 4778, 0.777 },  { 5461, 0.836 },  { 6157, 0.836 },  { 6826, 0.881 },
    { 7486, 0.874 }, { 8192, 1.052 }, { 8810, 0.881 },  { 10226, 0.881 }, { 10813, 0.792 }, { 11537, 0.792 },
    { 12233, 0.836 }, { 12934, 0.881 }, { 13680, 0.851 }, { 14349, 0.941 }, { 15018, 1.298 }, { 15714, 2.119 },
};
// Values may be negative. The sign survives into the tables, and only the normalisation takes
// absolute values.
const breakpoint c1[] = {
    { 0, -0.81 },   { 122, -0.77 },  { 682, -0.52 },   { 1506, 0.38 },  { 1988, 0.68 },   { 2625, 0.49 },
    { 3372, 0.19 }, { 4068, 0.33 },  { 4778, 0.03 },   { 5461, 0.12 },  { 6098, -0.13 },  { 6976, 0.08 },
    { 8192, -0.07 }, { 9557, 0.1 },  { 10240, -0.1 },  { 10822, 0.16 }, { 11605, 0.15 },  { 12233, 0.37 },
    { 12957, 0.32 }, { 13648, 0.39 }, { 14358, 0.7 },  { 15018, 0.53 }, { 15837, -0.4 },
};
const breakpoint c2[] = {
    { 0, 0 },        { 650, -0.44 },  { 1378, -0.6 },   { 2744, 0.11 },  { 3408, 0.32 },   { 4164, 0.23 },
    { 4774, 0.32 },  { 5538, 0.19 },  { 6144, 0.27 },   { 6826, 0.45 },  { 7509, 0.2 },    { 8192, 0.4 },
    { 8874, 0.2 },   { 9557, 0.48 },  { 10240, 0.27 },  { 10868, 0.22 }, { 12324, 0.3 },   { 13234, 0.22 },
    { 13744, 0.11 }, { 14554, -0.43 }, { 15064, -0.53 }, { 15674, -0.43 },
};
const breakpoint c3[] = {
    { 0, 0.24 },     { 659, 0.11 },   { 1369, -0.1 },   { 2029, 0.17 },  { 2748, 0.22 },   { 3454, 0.16 },
    { 4114, -0.05 }, { 4774, 0.07 },  { 5588, -0.07 },  { 6198, -0.07 }, { 6826, 0.08 },   { 7509, -0.19 },
    { 8192, -0.08 }, { 8865, -0.19 }, { 9557, 0 },      { 10290, -0.2 }, { 10922, -0.15 }, { 11559, 0.09 },
    { 12319, -0.15 }, { 12911, 0 },   { 13639, 0.29 },  { 14354, -0.02 }, { 15674, -0.22 },
};
const breakpoint c4[] = {
    { 0, 0.22 },     { 709, -0.21 },  { 1369, -0.09 },  { 2048, 0.1 },   { 2744, -0.07 },  { 3404, -0.15 },
    { 4114, -0.03 }, { 4774, -0.14 }, { 5484, 0 },      { 6153, -0.26 }, { 6826, 0.16 },   { 7509, -0.02 },
    { 8192, 0.13 },  { 8865, 0 },     { 9557, 0.17 },   { 10230, -0.2 }, { 10899, 0 },     { 11605, 0 },
    { 12288, 0.04 }, { 12970, -0.09 }, { 13639, -0.14 }, { 14336, 0.16 }, { 15674, 0 },
};

// The position in this array is the tap number, so the order matters. Counts come from sizeof, so
// a point can be added to a column without touching anything else.
const breakpoint_column hornColumns[whirlTaps] = {
    { c0, int(sizeof c0 / sizeof c0[0]) }, { c1, int(sizeof c1 / sizeof c1[0]) },
    { c2, int(sizeof c2 / sizeof c2[0]) }, { c3, int(sizeof c3 / sizeof c3[0]) },
    { c4, int(sizeof c4 / sizeof c4[0]) },
};

// Path delays counted at 22100 Hz, in path order (left/right direct, first
// and second reflection).
const double hornBaseDelay[6] = { 12, 18, 53, 50, 106, 116 };
// Same path order and same rate as the horn's delays. computeOffsets rescales them: 36 samples
// here become 72 at 44200 Hz.
const double drumBaseDelay[6] = { 36, 39, 79, 86, 123, 116 };
constexpr double baseDelayRateHz = 22100.0;

// Paired by position with controllerHandlers: name i is registered with handler i. Insert, remove
// or reorder entries in both arrays together.
const char* const controllerNames[] = {
    "rotary.speed-toggle",      "rotary.speed-preset",      "rotary.speed-select",
    "whirl.horn.filter.a.type", "whirl.horn.filter.a.hz",   "whirl.horn.filter.a.q",
    "whirl.horn.filter.a.gain", "whirl.horn.filter.b.type", "whirl.horn.filter.b.hz",
    "whirl.horn.filter.b.q",    "whirl.horn.filter.b.gain", "whirl.horn.brakepos",
    "whirl.drum.brakepos",      "whirl.horn.acceleration",  "whirl.horn.deceleration",
    "whirl.drum.acceleration",  "whirl.drum.deceleration",
};
const control_function controllerHandlers[] = {
    setWhirlSustainPedal,    revControl,          revControlAll,        setHornFilterAType,
    setHornFilterAFrequency, setHornFilterAQ,     setHornFilterAGain,   setHornFilterBType,
    setHornFilterBFrequency, setHornFilterBQ,     setHornFilterBGain,   setHornBrakePosition,
    setDrumBrakePosition,    setHornAcceleration, setHornDeceleration,  setDrumAcceleration,
    setDrumDeceleration,
};
// Compares only the lengths. Two swapped handlers would still compile and would bind the wrong
// controls.
static_assert(sizeof controllerNames / sizeof controllerNames[0] ==
              sizeof controllerHandlers / sizeof controllerHandlers[0]);

} // namespace

// A filter whose stored settings are invalid would leave its section
// silent; it gets the coefficients of its default settings instead, and the
// user is told. The stored settings stay as they are.
static void buildSection(whirl_biquad* s, const char* filterName, double type, double hz, double q, double gainDb,
                         double defaultType, double defaultHz, double defaultQ, double defaultGainDb, double sr)
{
    // True means the coefficients were replaced, so the stored settings were valid and nothing
    // more is needed.
    if (whirlComputeSection(s, type, hz, q, gainDb, sr))
        return;
    // The defaults are tested against the sample rate as well and can be refused too. The section
    // then keeps the coefficients it had, which are the zeros put there by initWhirl, and that is
    // why the other message calls the filter silent.
    if (whirlComputeSection(s, defaultType, defaultHz, defaultQ, defaultGainDb, sr))
        fprintf(stderr, "whirl: invalid %s settings (type %g, %g Hz, Q %g, %g dB): using the default filter.\n",
                filterName, type, hz, q, gainDb);
    else
        fprintf(stderr, "whirl: invalid %s settings (type %g, %g Hz, Q %g, %g dB): the filter is silent.\n",
                filterName, type, hz, q, gainDb);
}

static void buildFilters(whirl_module* w)
{
    const double sr = w->sampleRateHz;
    // The drum filter is computed once, for the left section, including any fallback to the
    // defaults. The right section is then given the result.
    buildSection(&w->drumSectionLeft, "drum filter", w->drumFilterType, w->drumFilterHz, w->drumFilterQ,
                 w->drumFilterGainDb, whirlDefaultDrumFilterType, whirlDefaultDrumFilterHz,
                 whirlDefaultDrumFilterQ, whirlDefaultDrumFilterGainDb, sr);
    // Both drum outputs always share one set of coefficients.
    w->drumSectionRight.a1 = w->drumSectionLeft.a1;
    // The five coefficients are copied one by one instead of assigning the whole struct, so the
    // right section's filter memories stay its own.
    w->drumSectionRight.a2 = w->drumSectionLeft.a2;
    w->drumSectionRight.b0 = w->drumSectionLeft.b0;
    w->drumSectionRight.b1 = w->drumSectionLeft.b1;
    w->drumSectionRight.b2 = w->drumSectionLeft.b2;
    buildSection(&w->hornSectionA, "horn filter A", w->hornFilterAType, w->hornFilterAHz, w->hornFilterAQ,
                 w->hornFilterAGainDb, whirlDefaultHornFilterAType, whirlDefaultHornFilterAHz,
                 whirlDefaultHornFilterAQ, whirlDefaultHornFilterAGainDb, sr);
    buildSection(&w->hornSectionB, "horn filter B", w->hornFilterBType, w->hornFilterBHz, w->hornFilterBQ,
                 w->hornFilterBGainDb, whirlDefaultHornFilterBType, whirlDefaultHornFilterBHz,
                 whirlDefaultHornFilterBQ, whirlDefaultHornFilterBGainDb, sr);
}

// Rebuilds everything that depends on the geometry or the sample rate. Sample rate, speed of
// sound, radii, microphone distance and offsets must be set before the call. It also empties the
// delay rings and the history, so sound still travelling through them is lost.
void computeOffsets(whirl_module* w)
{
    w->ringPos = 0;
    memset(w->historyIndex, 0, sizeof w->historyIndex);
    memset(w->ring, 0, sizeof w->ring);
    memset(w->history, 0, sizeof w->history);

    // Lengths in cm become travel times in samples.
    const double sr = w->sampleRateHz;
    const double speedOfSound = w->speedOfSoundMps;
    // Centimetres to metres, then to seconds, then to samples. At 48000 Hz and 340 m/s a radius of
    // 19.2 cm gives 19.2 * 48000 / 100 / 340, about 27.1 samples.
    auto samples = [&](float cm) { return cm * sr / 100.0 / speedOfSound; };
    const double hornR = samples(w->hornRadiusCm);
    const double drumR = samples(w->drumRadiusCm);
    const double micD = samples(w->micDistanceCm);
    const double offX = samples(w->hornOffsetXCm);
    const double offZ = samples(w->hornOffsetZCm);

    // At angle 0 a rotor points at the microphone: the distance is smallest.
    for (int i = 0; i < whirlAngles; ++i) {
        // One table step is 1 / whirlAngles of a turn, so a quarter of the way through the table
        // is a quarter turn.
        const double theta = i * (2.0 * M_PI) * (1.0 / whirlAngles);
        const double s = sin(theta);
        const double c = cos(theta);
        // hx is the sideways leg and hy the leg towards the microphone. With a 19.2 cm radius, a
        // 42 cm microphone distance and no offset, the distance runs from 22.8 cm at angle 0 to
        // 61.2 cm half a turn later, here counted in samples.
        const double hx = hornR * s + offZ;
        const double hy = micD - hornR * c;
        const double dh = sqrt(hx * hx + hy * hy);
        // The x offset lengthens the forward distances by the amount it shortens the backward
        // ones.
        w->distance[WHIRL_HORN_FWD][i] = static_cast<float>(dh + offX);
        // The backward table is filled from its end: angle 0 lands in the last of the whirlAngles
        // steps. Table B of the horn response uses the same mirroring, so one index finds the
        // distance and the response of the same angle.
        w->distance[WHIRL_HORN_BWD][whirlAngleMask - i] = static_cast<float>(dh - offX);
        // The drum has no offsets, so its two directions hold the same distances in opposite
        // order.
        const double dx = drumR * s;
        const double dy = micD - drumR * c;
        const double dd = sqrt(dx * dx + dy * dy);
        w->distance[WHIRL_DRUM_FWD][i] = static_cast<float>(dd);
        w->distance[WHIRL_DRUM_BWD][whirlAngleMask - i] = static_cast<float>(dd);
    }
    // Each table has one extra entry repeating the first, so that interpolating between entries i
    // and i + 1 needs no wrap at the last angle.
    for (float* table : w->distance)
        table[whirlAngles] = table[0];

    // Left and right microphones face each other; reflections arrive from a
    // third and a sixth of a turn further on.
    const int offsets[6] = { 0, whirlAngles / 2, whirlAngles / 3, whirlAngles / 3 + whirlAngles / 2,
                             whirlAngles / 6, whirlAngles / 6 + whirlAngles / 2 };
    // Integer division drops the fraction: with 16384 angles a third of a turn is 5461 steps and a
    // sixth is 2730. Paths 6 to 11 repeat the angles of paths 0 to 5.
    for (int p = 0; p < 6; ++p) {
        w->pathAngleOffset[p] = offsets[p];
        w->pathAngleOffset[6 + p] = offsets[p];
        // The + 1 keeps every write out of the slot being read.
        w->hornPathDelay[p] = static_cast<float>(hornBaseDelay[p] * w->sampleRateHz / baseDelayRateHz + hornR + 1.0);
        // For example, at 48000 Hz and 340 m/s with a 22 cm radius, the first drum path gets 36 *
        // 48000 / 22100 = 78.2, plus 31.1 for the radius, plus 1: about 110.2 samples.
        w->drumPathDelay[p] = static_cast<float>(drumBaseDelay[p] * w->sampleRateHz / baseDelayRateHz + drumR + 1.0);
    }
}

// Interpolates table A from the breakpoints, scales it, and only then derives table B and the
// column copy, so all three hold the same normalised values. It reads no setting of the module, so
// the result is the same at every sample rate.
static void buildHornTables(whirl_module* w)
{
    for (int col = 0; col < whirlTaps; ++col) {
        const breakpoint_column& bc = hornColumns[col];
        for (int b = 0; b < bc.count; ++b) {
            // The column is a closed loop: the last segment ends at row 16384, row 0.
            const int r0 = bc.points[b].row;
            const double y0 = bc.points[b].value;
            const bool last = b + 1 == bc.count;
            const int r1 = last ? whirlAngles : bc.points[b + 1].row;
            // The first column's last segment runs from 2.119 at row 15714 to 2.82 at row 16384,
            // so row 16049, halfway, gets about 2.47 and there is no jump where the angle wraps.
            const double y1 = last ? bc.points[0].value : bc.points[b + 1].value;
            // r1 is left out because the next segment writes it as its own first row. Between rows
            // 0 and 122 of the second column, row 61 gets -0.81 + 0.5 * 0.04 = -0.79.
            for (int r = r0; r < r1; ++r)
                w->hornTableA[r][col] = static_cast<float>(y0 + double(r - r0) / double(r1 - r0) * (y1 - y0));
        }
    }

    // The sum of a row's absolute weights is the most that row can amplify a signal. Row 0 gives
    // 2.82 + 0.81 + 0 + 0.24 + 0.22 = 4.09.
    double largest = 0.0;
    for (int r = 0; r < whirlAngles; ++r) {
        double sum = 0.0;
        for (int col = 0; col < whirlTaps; ++col)
            sum += std::fabs(static_cast<double>(w->hornTableA[r][col]));
        if (sum > largest)
            largest = sum;
    }
    // One factor for the whole table keeps the loudness differences between angles, while no row's
    // absolute weights add up to more than 1, apart from rounding. The 2.82 at row 0 becomes about
    // 0.69.
    const double scale = 1.0 / largest;
    for (int r = 0; r < whirlAngles; ++r)
        for (int col = 0; col < whirlTaps; ++col)
            w->hornTableA[r][col] = static_cast<float>(w->hornTableA[r][col] * scale);

    // Whole rows are mirrored, while the order of the taps inside a row stays the same.
    for (int r = 0; r < whirlAngles; ++r)
        memcpy(w->hornTableB[whirlAngleMask - r], w->hornTableA[r], sizeof w->hornTableA[r]);
    // Table A again, stored by tap instead of by angle. The member hornColumns written here is not
    // the breakpoint array of the same name. Table B needs no such copy, since its row r is entry
    // whirlAngleMask - r of these columns.
    for (int r = 0; r < whirlAngles; ++r)
        for (int col = 0; col < whirlTaps; ++col)
            w->hornColumns[col][r] = w->hornTableA[r][col];
}

// Expects the settings in w to be filled in already, because the filters, distances and gains
// below are derived from them.
void initWhirl(whirl_module* w, control_function_table* controls, double sampleRateHz)
{
    // Must come first: the filters and the path delays are computed from this rate.
    w->sampleRateHz = sampleRateHz;
    w->controls = controls;

    // Without a controller table the speaker is still built, only without MIDI control. Each
    // handler is registered together with w, so the module has to stay in place while the table
    // can call it.
    if (controls)
        for (size_t i = 0; i < sizeof controllerNames / sizeof controllerNames[0]; ++i)
            useMIDIControlFunction(controls, controllerNames[i], controllerHandlers[i], w);

    // computeOffsets clears the rings and the history but not these memories.
    memset(w->reflectionMemory, 0, sizeof w->reflectionMemory);
    // A product of two settings, taken here so that they may be configured in either order. A
    // level of 0.7 and a leak of 0.15 give 0.105.
    w->leakGain = w->hornLevel * w->hornLeak;

    // Zeroes the coefficients and memories. This has to precede buildFilters, which leaves a
    // section untouched when even the default settings are refused.
    const whirl_biquad cleared = {};
    w->drumSectionLeft = cleared;
    w->drumSectionRight = cleared;
    w->hornSectionA = cleared;
    w->hornSectionB = cleared;
    buildFilters(w);

    computeOffsets(w);
    buildHornTables(w);
    computeRotationSpeeds(w);
}
