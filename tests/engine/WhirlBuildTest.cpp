/*
 * Checks what initWhirl leaves in the rotary speaker record: distance tables, path delays, horn
 * response tables, controller registrations and filter coefficients. Tests change fields first and
 * then call the fixture's build(), because the build derives its results from the fields as they
 * stand at that moment. Expected coefficients come from calling eqCompute directly, so the filter
 * tests judge which settings reach the designer and not the filter mathematics. build() empties
 * the controller table each time, so one test can build repeatedly.
 */
#include "WhirlFixture.h"

#include "engine/eqcomp.h"

#include "Capture.h"

#include <cmath>
#include <cstring>

namespace {

std::vector<float> coefficients(const whirl_biquad& s)
{
    return { s.a1, s.a2, s.b0, s.b1, s.b2 };
}

// The element order must match coefficients(), since the two lists are compared position by
// position. The design runs in double and is narrowed to float last, which is what lets callers
// compare with EXPECT_EQ and no tolerance.
std::vector<float> designed(int type, double hz, double q, double gainDb, double sr)
{
    double C[6];
    eqCompute(type, C, hz, q, gainDb, sr);
    return { float(C[EQC_A1]), float(C[EQC_A2]), float(C[EQC_B0]), float(C[EQC_B1]), float(C[EQC_B2]) };
}

} // namespace

TEST_F(WhirlTest, DistanceTablesAndPathDelaysAt48k)
{
    build();
    const float* T0 = w->distance[WHIRL_HORN_FWD];
    const float* T1 = w->distance[WHIRL_DRUM_FWD];
    // Nearest and farthest points of each rotor: mic distance -/+ radius.
    EXPECT_NEAR((T0[8192] - T0[0]) / 2, 27.1059, 5e-4) << "horn radius";
    // Distances are in samples: the 22 cm drum radius is 0.22 m / 340 m/s * 48000 = 31.0588. Half
    // the difference of the extremes isolates the radius; half their sum isolates the microphone
    // distance.
    EXPECT_NEAR((T1[8192] - T1[0]) / 2, 31.0588, 5e-4) << "drum radius";
    EXPECT_NEAR((T0[8192] + T0[0]) / 2, 59.2941, 5e-4) << "microphone distance";
    EXPECT_NEAR(T0[0], 32.188, 5e-4);
    EXPECT_NEAR(T0[8192], 86.400, 5e-4);
    EXPECT_NEAR(T1[0], 28.235, 5e-4);
    EXPECT_NEAR(T1[8192], 90.353, 5e-4);
    // A quarter turn: the horn mouth is beside the axis, sqrt(R^2 + D^2) away.
    EXPECT_NEAR(T0[4096], std::hypot(27.10588, 59.29412), 1e-3);

    const double hornDelays[6] = { 54.169, 67.201, 143.219, 136.703, 258.332, 280.052 };
    const double drumDelays[6] = { 110.249, 116.765, 203.643, 218.846, 299.208, 284.005 };
    // Offsets are table steps, 16384 to a turn, with the fraction dropped: 120 degrees is 5461.33
    // and becomes 5461, 60 degrees is 2730.67 and becomes 2730.
    const int offsets[6] = { 0, 8192, 5461, 13653, 2730, 10922 };
    for (int p = 0; p < 6; ++p) {
        SCOPED_TRACE(p);
        EXPECT_NEAR(w->hornPathDelay[p], hornDelays[p], 5e-4);
        EXPECT_NEAR(w->drumPathDelay[p], drumDelays[p], 5e-4);
        EXPECT_EQ(w->pathAngleOffset[p], offsets[p]);
        EXPECT_EQ(w->pathAngleOffset[6 + p], offsets[p]);
    }
}

TEST_F(WhirlTest, MirroredTablesAndTheHornOffset)
{
    build();
    for (int i = 0; i < whirlAngles; ++i) {
        // The mirror is mask - i, so entry 0 pairs with 16383 and not with itself. ASSERT stops at
        // the first mismatch instead of reporting thousands.
        ASSERT_EQ(w->distance[WHIRL_HORN_BWD][whirlAngleMask - i], w->distance[WHIRL_HORN_FWD][i]) << i;
        ASSERT_EQ(w->distance[WHIRL_DRUM_BWD][whirlAngleMask - i], w->distance[WHIRL_DRUM_FWD][i]) << i;
    }

    // 3.4 cm at 340 m/s and 48 kHz is 4.8 samples: left gains it, right loses it.
    w->hornOffsetXCm = 3.4f;
    // The tables hold finished distances, so a changed offset shows up only after another build.
    build();
    for (int i : { 0, 100, 4096, 8192, 16383 })
        EXPECT_NEAR(w->distance[WHIRL_HORN_FWD][i] - w->distance[WHIRL_HORN_BWD][whirlAngleMask - i], 9.6, 1e-4)
            << i;
}

TEST_F(WhirlTest, HornResponseTablesAreNormalisedAndMirrored)
{
    build();
    // The stored values are the raw ones divided by 4.09, for example 2.82 / 4.09 = 0.68949. The
    // absolute values of row 0 add up to 1, which makes it a row that sets the divisor.
    const float row0[5] = { 0.68949f, -0.19804f, 0.0f, 0.05868f, 0.05379f };
    const float row8192[5] = { 0.25721f, -0.01711f, 0.09780f, -0.01956f, 0.03178f };
    for (int c = 0; c < whirlTaps; ++c) {
        SCOPED_TRACE(c);
        EXPECT_NEAR(w->hornTableA[0][c], row0[c], 1e-5);
        EXPECT_NEAR(w->hornTableA[8192][c], row8192[c], 1e-5);
    }
    // Between breakpoints 0 and 709 of the first column, a straight line.
    EXPECT_NEAR(w->hornTableA[354][0] * 4.09, 2.82 + 354.0 / 709.0 * (2.313 - 2.82), 1e-5);
    // The last segment closes the loop back to row 0.
    EXPECT_NEAR(w->hornTableA[16383][0] * 4.09, 2.119 + (16383.0 - 15714.0) / (16384.0 - 15714.0) * (2.82 - 2.119),
                1e-5);

    double largest = 0;
    for (int r = 0; r < whirlAngles; ++r) {
        double sum = 0;
        for (int c = 0; c < whirlTaps; ++c)
            sum += std::fabs(w->hornTableA[r][c]);
        largest = std::max(largest, sum);
        ASSERT_EQ(0, memcmp(w->hornTableB[whirlAngleMask - r], w->hornTableA[r], sizeof w->hornTableA[r])) << r;
    }
    // One divisor serves the whole table, so quieter rows stay below 1; row 8192 adds up to about
    // 0.42.
    EXPECT_NEAR(largest, 1.0, 1e-6);
}

TEST_F(WhirlTest, BuildRegistersTheSeventeenControllerFunctions)
{
    build();
    const char* names[] = {
        "rotary.speed-toggle",      "rotary.speed-preset",      "rotary.speed-select",
        "whirl.horn.filter.a.type", "whirl.horn.filter.a.hz",   "whirl.horn.filter.a.q",
        "whirl.horn.filter.a.gain", "whirl.horn.filter.b.type", "whirl.horn.filter.b.hz",
        "whirl.horn.filter.b.q",    "whirl.horn.filter.b.gain", "whirl.horn.brakepos",
        "whirl.drum.brakepos",      "whirl.horn.acceleration",  "whirl.horn.deceleration",
        "whirl.drum.acceleration",  "whirl.drum.deceleration",
    };
    // Runs parallel to names: entry i here must be the handler for names[i], so a new controller
    // has to go at the same position in both lists.
    const control_function handlers[] = {
        setWhirlSustainPedal,    revControl,          revControlAll,       setHornFilterAType,
        setHornFilterAFrequency, setHornFilterAQ,     setHornFilterAGain,  setHornFilterBType,
        setHornFilterBFrequency, setHornFilterBQ,     setHornFilterBGain,  setHornBrakePosition,
        setDrumBrakePosition,    setHornAcceleration, setHornDeceleration, setDrumAcceleration,
        setDrumDeceleration,
    };
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        const control_function_entry& fn = controls->functions[getCCFunctionId(names[i])];
        EXPECT_EQ(fn.handler, handlers[i]);
        EXPECT_EQ(fn.module, w);
    }
    for (const char* other : { "whirl.drum.filter.type", "whirl.drum.filter.hz", "reverb.mix" })
        EXPECT_FALSE(hasHandler(controls->functions[getCCFunctionId(other)])) << other;
}

TEST_F(WhirlTest, BuildDesignsTheThreeFiltersFromTheRecord)
{
    w->hornFilterBType = 1;
    w->hornFilterBHz = 700;
    w->drumFilterQ = 0.9;
    OutputCapture cap;
    build(44100.0);
    EXPECT_EQ(cap.err.take(), "");
    // The f suffix matters: the horn settings are floats, so 2.7456 reaches the designer already
    // rounded, while the drum settings are doubles and take plain literals.
    EXPECT_EQ(coefficients(w->hornSectionA), designed(EQC_LPF, 4500, 2.7456f, -30, 44100));
    EXPECT_EQ(coefficients(w->hornSectionB), designed(EQC_HPF, 700, 1.0, -30, 44100));
    EXPECT_EQ(coefficients(w->drumSectionLeft), designed(EQC_HIGH, 811.9695, 0.9, -38.9291, 44100));
    EXPECT_EQ(coefficients(w->drumSectionRight), coefficients(w->drumSectionLeft));
    EXPECT_NEAR(w->leakGain, 0.7f * 0.15f, 1e-9);
}

// One bad field discards all the settings of its filter. Horn filter B at 24000 Hz, exactly half
// the sample rate, goes back to type 7 at 300 Hz and does not keep a clamped frequency.
TEST_F(WhirlTest, InvalidFilterSettingsAtTheBuildFallBackToTheDefaultFilterAndSaySo)
{
    const struct {
        const char* name;
        void (*spoil)(whirl_module*);
        // A member pointer lets each row pick the section to inspect. The two drum rows look at
        // the right and the left section, so the fallback is seen on both channels.
        whirl_biquad whirl_module::*section;
        std::vector<float> expected;
        const char* message;
    } cases[] = {
        { "horn A Q", [](whirl_module* m) { m->hornFilterAQ = 0.05f; }, &whirl_module::hornSectionA,
          designed(EQC_LPF, 4500, 2.7456f, -30, 48000),
          "whirl: invalid horn filter A settings (type 0, 4500 Hz, Q 0.05, -30 dB): using the default filter.\n" },
        { "horn B frequency", [](whirl_module* m) { m->hornFilterBHz = 24000; }, &whirl_module::hornSectionB,
          designed(EQC_LOW, 300, 1.0, -30, 48000),
          "whirl: invalid horn filter B settings (type 7, 24000 Hz, Q 1, -30 dB): using the default filter.\n" },
        { "drum type", [](whirl_module* m) { m->drumFilterType = 9; }, &whirl_module::drumSectionRight,
          designed(EQC_HIGH, 811.9695, 1.6016, -38.9291, 48000),
          "whirl: invalid drum filter settings (type 9, 811.97 Hz, Q 1.6016, -38.9291 dB): using the default filter.\n" },
        { "drum gain", [](whirl_module* m) { m->drumFilterGainDb = 48; }, &whirl_module::drumSectionLeft,
          designed(EQC_HIGH, 811.9695, 1.6016, -38.9291, 48000),
          "whirl: invalid drum filter settings (type 8, 811.97 Hz, Q 1.6016, 48 dB): using the default filter.\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the defaults so that the previous row's bad value cannot add a second message
        // or change this row's filter.
        initValues(w);
        c.spoil(w);
        OutputCapture cap;
        build();
        EXPECT_EQ(cap.err.take(), c.message);
        EXPECT_EQ(coefficients(w->*c.section), c.expected);
    }
}
