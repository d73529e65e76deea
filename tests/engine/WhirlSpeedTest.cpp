/*
 * Checks how controllers, direct setters and builds choose rotor speeds and store settings, and
 * which values are reported back. A speed pair combines one horn and one drum speed, while a
 * preset names a common speed for both rotors. Choosing either updates the other along with the
 * targets and directions. The fixture's control sends a controller value to the module and reports
 * collects what it announces, so tests that examine single actions clear that list first. The
 * filter tests compare the stored coefficients with eqCompute.
 */
#include "WhirlFixture.h"

#include "engine/eqcomp.h"

#include <cmath>
#include <cstring>

namespace {

// Values on both sides of the band edges: 14 and 15 or 119 and 120 for the pairs, 42 and 43 or 85
// and 86 for the presets, 63 and 64 for the toggle. The expected tables below are matched by
// position, so they must keep the same length and order.
const unsigned char controllerValues[] = { 0, 14, 15, 42, 43, 50, 63, 64, 85, 86, 119, 120, 127 };

struct SpeedCase {
    int pair;     // selected afterwards
    int preset;   // stored afterwards
    // The announcements in the order they are made.
    std::vector<Report> reports;
};

} // namespace

TEST_F(WhirlTest, BuildStartsBothRotorsFromRestTowardSlow)
{
    // Called directly instead of through build, which leaves the report list empty and would hide
    // the report checked next.
    initWhirl(w, controls, 48000.0);
    EXPECT_EQ(reports, (std::vector<Report> { { "rotary.speed-select", 64 } }));
    EXPECT_EQ(selectedPair(), 4);
    // The f suffix matters: 40.32 has no exact binary form, so the double value would differ from
    // the stored float. 36 is exact in both types.
    EXPECT_EQ(w->hornTarget, 40.32f / (60.0 * 48000.0));
    EXPECT_EQ(w->drumTarget, 36.0 / (60.0 * 48000.0));
    EXPECT_EQ(w->hornSpeed, 0.0);
    EXPECT_EQ(w->drumSpeed, 0.0);
    EXPECT_EQ(w->hornDirection, 1);
    EXPECT_EQ(w->drumDirection, 1);
}

TEST_F(WhirlTest, SpeedPairsAreTheRpmSettingsInTurnsPerSample)
{
    // Exactly RPM / (60 x rate): the render's settle test compares against
    // speeds computed the same way.
    for (double rate : { 44100.0, 48000.0 }) {
        SCOPED_TRACE(rate);
        build(rate);
        // Ordered stop, slow, fast. The pair number is three times the horn's index plus the
        // drum's, so pair 5 is horn slow (5 / 3 = 1) and drum fast (5 % 3 = 2).
        const double horn[3] = { 0.0, 40.32f / (60.0 * rate), 423.36f / (60.0 * rate) };
        const double drum[3] = { 0.0, 36.0f / (60.0 * rate), 357.3f / (60.0 * rate) };
        for (int k = 0; k < whirlNumPairs; ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(w->speedPairs[k].horn, horn[k / 3]);
            EXPECT_EQ(w->speedPairs[k].drum, drum[k % 3]);
        }
    }
}

TEST_F(WhirlTest, SpeedPresetBandsSelectSlowStopFast)
{
    // Values up to 42 choose slow for both rotors (pair 4), 43 to 85 stop (pair 0) and 86 upward
    // fast (pair 8). Only the matching speed-select value is reported, not the controller that was
    // moved.
    const SpeedCase expected[] = {
        { 4, 0, { { "rotary.speed-select", 64 } } }, { 4, 0, { { "rotary.speed-select", 64 } } },
        { 4, 0, { { "rotary.speed-select", 64 } } }, { 4, 0, { { "rotary.speed-select", 64 } } },
        { 0, 1, { { "rotary.speed-select", 0 } } },  { 0, 1, { { "rotary.speed-select", 0 } } },
        { 0, 1, { { "rotary.speed-select", 0 } } },  { 0, 1, { { "rotary.speed-select", 0 } } },
        { 0, 1, { { "rotary.speed-select", 0 } } },  { 8, 2, { { "rotary.speed-select", 127 } } },
        { 8, 2, { { "rotary.speed-select", 127 } } }, { 8, 2, { { "rotary.speed-select", 127 } } },
        { 8, 2, { { "rotary.speed-select", 127 } } },
    };
    build();
    for (size_t i = 0; i < std::size(controllerValues); ++i) {
        SCOPED_TRACE(int(controllerValues[i]));
        reports.clear();
        control("rotary.speed-preset", controllerValues[i]);
        EXPECT_EQ(selectedPair(), expected[i].pair);
        EXPECT_EQ(w->preset, expected[i].preset);
        EXPECT_EQ(reports, expected[i].reports);
    }
}

TEST_F(WhirlTest, SpeedSelectBandsOfFifteenAndThePresetFromTheHorn)
{
    // The pair is the value divided by 15, so 50 gives 3 and 127 gives 8. The preset follows the
    // horn alone: pairs 0 to 2 are stop, 3 to 5 slow, 6 to 8 fast, whatever the drum does.
    const SpeedCase expected[] = {
        { 0, 1, { { "rotary.speed-preset", 64 } } },  { 0, 1, { { "rotary.speed-preset", 64 } } },
        { 1, 1, { { "rotary.speed-preset", 64 } } },  { 2, 1, { { "rotary.speed-preset", 64 } } },
        { 2, 1, { { "rotary.speed-preset", 64 } } },  { 3, 0, { { "rotary.speed-preset", 0 } } },
        { 4, 0, { { "rotary.speed-preset", 0 } } },   { 4, 0, { { "rotary.speed-preset", 0 } } },
        { 5, 0, { { "rotary.speed-preset", 0 } } },   { 5, 0, { { "rotary.speed-preset", 0 } } },
        { 7, 2, { { "rotary.speed-preset", 127 } } }, { 8, 2, { { "rotary.speed-preset", 127 } } },
        { 8, 2, { { "rotary.speed-preset", 127 } } },
    };
    build();
    for (size_t i = 0; i < std::size(controllerValues); ++i) {
        SCOPED_TRACE(int(controllerValues[i]));
        reports.clear();
        control("rotary.speed-select", controllerValues[i]);
        EXPECT_EQ(selectedPair(), expected[i].pair);
        EXPECT_EQ(w->preset, expected[i].preset);
        EXPECT_EQ(reports, expected[i].reports);
    }
}

TEST_F(WhirlTest, SpeedToggleSwitchesBetweenSlowAndFastFromEveryPreset)
{
    // A toggle changes both choices, so both controllers are reported, the pair before the preset.
    const std::vector<Report> toFast = { { "rotary.speed-select", 127 }, { "rotary.speed-preset", 127 } };
    const std::vector<Report> toSlow = { { "rotary.speed-select", 64 }, { "rotary.speed-preset", 0 } };
    const struct {
        int presetBefore;
        int pairAfterPress;
        int presetAfterPress;
        const std::vector<Report>* reports;
    } starts[] = { { 0, 8, 2, &toFast }, { 1, 4, 0, &toSlow }, { 2, 4, 0, &toSlow } };
    // Only slow leads to fast. A press from stop or from fast goes to slow.
    for (const auto& s : starts) {
        for (unsigned char v : controllerValues) {
            SCOPED_TRACE(testing::Message() << "preset " << s.presetBefore << " value " << int(v));
            // Set before the build, which selects the pair belonging to the stored preset.
            // Building for each value also gives every press the same starting point and an empty
            // report list.
            w->preset = s.presetBefore;
            build();
            const int pairBefore = selectedPair();
            control("rotary.speed-toggle", v);
            // Values below 64 count as a release and must change nothing.
            if (v < 64) {
                EXPECT_EQ(selectedPair(), pairBefore);
                EXPECT_EQ(w->preset, s.presetBefore);
                EXPECT_TRUE(reports.empty());
            } else {
                EXPECT_EQ(selectedPair(), s.pairAfterPress);
                EXPECT_EQ(w->preset, s.presetAfterPress);
                EXPECT_EQ(reports, *s.reports);
            }
        }
    }
}

TEST_F(WhirlTest, EveryReportedValueReadsBackAsTheSameChoice)
{
    build();
    for (int k = 0; k < whirlNumPairs; ++k) {
        SCOPED_TRACE(k);
        reports.clear();
        // With 3 as the last argument both choices are reported, the pair first, and the two reads
        // below depend on that order.
        useRevOption(w, k, 3);
        ASSERT_EQ(reports.size(), 2u);
        ASSERT_EQ(reports[0].name, "rotary.speed-select");
        const int selectValue = reports[0].value;
        const int presetValue = reports[1].value;
        const int preset = w->preset;
        EXPECT_EQ(rc->values[getCCFunctionId("rotary.speed-select")], selectValue) << "recorded in the running state";

        // Moves to another pair first, since (k + 4) % 9 differs from k for every pair. Otherwise
        // a controller that did nothing would pass.
        useRevOption(w, (k + 4) % whirlNumPairs, 0);
        control("rotary.speed-select", static_cast<unsigned char>(selectValue));
        EXPECT_EQ(selectedPair(), k);

        // Only the preset is compared after this. Pair 5, for instance, has the slow preset, and
        // sending that back selects pair 4.
        w->preset = (preset + 1) % 3;
        control("rotary.speed-preset", static_cast<unsigned char>(presetValue));
        EXPECT_EQ(w->preset, preset);
    }
}

TEST_F(WhirlTest, NegativeAndLargeIndicesWrapToValidPairsAndPresets)
{
    build();
    // The remainder operator in C++ keeps the sign of a negative number, so -1 % 9 is -1 and would
    // index before the table. 2147483647 is one more than a multiple of 9, so its negative wraps
    // to 8 just as -1 does.
    const struct {
        int given, pair;
    } pairs[] = { { -1, 8 }, { -9, 0 }, { 13, 4 }, { -2147483647, 8 } };
    for (const auto& c : pairs) {
        SCOPED_TRACE(c.given);
        useRevOption(w, c.given, 0);
        EXPECT_EQ(selectedPair(), c.pair);
    }
    setRevSelect(w, -1);
    EXPECT_EQ(w->preset, 2);
    EXPECT_EQ(selectedPair(), 8);
    // Written straight into the field, past the wrapping in setRevSelect, so computeRotationSpeeds
    // has to wrap it itself: -4 + 6 = 2.
    w->preset = -4;
    computeRotationSpeeds(w);
    EXPECT_EQ(w->preset, 2);
    EXPECT_EQ(selectedPair(), 8);
}

TEST_F(WhirlTest, AnRpmChangeReselectsThePresetsPair)
{
    build();
    // 80 / 15 = 5 is a pair that no preset selects, which makes the return to pair 4 visible after
    // the RPM change.
    control("rotary.speed-select", 80);  // pair 5, horn slow: preset stays slow
    ASSERT_EQ(selectedPair(), 5);
    ASSERT_EQ(w->preset, 0);
    reports.clear();
    whirlSetDrumFastRpm(w, 300.0f);
    EXPECT_EQ(selectedPair(), 4);
    EXPECT_EQ(reports, (std::vector<Report> { { "rotary.speed-select", 64 } }));
}

TEST_F(WhirlTest, SelectingTheCurrentSpeedLeavesASettledRotorSettled)
{
    build();
    // The horn is already at the slow speed and must stay settled. The drum is at half its target,
    // so the same selection has to start it again although its direction says settled.
    w->hornSpeed = w->hornTarget;
    w->hornDirection = 0;
    w->drumSpeed = 0.5 * w->drumTarget;
    w->drumDirection = 0;
    useRevOption(w, 4, 0);
    EXPECT_EQ(w->hornDirection, 0);
    EXPECT_EQ(w->drumDirection, 1);
    // Both targets are now 0, below the current speeds, so both rotors must slow down.
    useRevOption(w, 0, 0);
    EXPECT_EQ(w->hornDirection, -1);
    EXPECT_EQ(w->drumDirection, -1);
}

TEST_F(WhirlTest, DirectSettersClampIgnoreNonFiniteAndRecompute)
{
    build();
    using setter = void (*)(whirl_module*, float);
    // A finite value outside the range is stored as the nearest limit: 1 RPM becomes 5, 1000
    // becomes 200. The order of the rows matters, because the last horn slow setting decides the
    // target checked at the end.
    const struct {
        const char* name;
        setter set;
        float whirl_module::*field;
        float given, stored;
    } cases[] = {
        { "horn slow low", whirlSetHornSlowRpm, &whirl_module::hornSlowRpm, 1.0f, 5.0f },
        { "horn slow high", whirlSetHornSlowRpm, &whirl_module::hornSlowRpm, 1000.0f, 200.0f },
        { "horn slow inside", whirlSetHornSlowRpm, &whirl_module::hornSlowRpm, 48.5f, 48.5f },
        { "horn fast", whirlSetHornFastRpm, &whirl_module::hornFastRpm, 50.0f, 100.0f },
        { "drum slow", whirlSetDrumSlowRpm, &whirl_module::drumSlowRpm, 150.0f, 100.0f },
        { "drum fast", whirlSetDrumFastRpm, &whirl_module::drumFastRpm, 700.0f, 600.0f },
        { "horn accel", whirlSetHornAcceleration, &whirl_module::hornAccelerationS, 0.0f, 0.05f },
        { "horn decel", whirlSetHornDeceleration, &whirl_module::hornDecelerationS, 3.0f, 2.0f },
        { "drum accel", whirlSetDrumAcceleration, &whirl_module::drumAccelerationS, 0.1f, 0.5f },
        { "drum decel", whirlSetDrumDeceleration, &whirl_module::drumDecelerationS, 11.0f, 10.0f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.set(w, c.given);
        EXPECT_EQ(w->*c.field, c.stored);
        c.set(w, NAN);
        EXPECT_EQ(w->*c.field, c.stored) << "NaN ignored";
        // Infinity is not clamped like other large values. The rows that store a low limit or an
        // inner value show this, since clamping would have moved them to the upper limit.
        c.set(w, INFINITY);
        EXPECT_EQ(w->*c.field, c.stored) << "infinity ignored";
    }
    // Preset 0 (slow) is selected: the last horn slow setting is the target.
    EXPECT_DOUBLE_EQ(w->hornTarget, 48.5f / (60.0 * 48000.0));
    EXPECT_DOUBLE_EQ(w->drumTarget, 100.0f / (60.0 * 48000.0));
}

TEST_F(WhirlTest, ControllerValuesMapToTheirSettings)
{
    build();
    // Frequency follows the square of the controller: 64 gives 250 + 7750 x 4096 / 16129, about
    // 2218 Hz, well below the middle of the range. The filter type is v x 137 >> 11, so 15 gives
    // 2055 >> 11 = 1 and 127 gives 8.
    const struct {
        const char* name;
        unsigned char v;
        double stored;
        // Reads the setting back as double, which holds a float exactly. Rows for float fields
        // therefore round the expected value to float first, while the brake positions are
        // compared as doubles.
        double (*read)(const whirl_module*);
    } cases[] = {
        { "whirl.horn.filter.a.type", 0, 0, [](const whirl_module* m) { return double(m->hornFilterAType); } },
        { "whirl.horn.filter.a.type", 15, 1, [](const whirl_module* m) { return double(m->hornFilterAType); } },
        { "whirl.horn.filter.a.type", 127, 8, [](const whirl_module* m) { return double(m->hornFilterAType); } },
        { "whirl.horn.filter.a.hz", 0, 250, [](const whirl_module* m) { return double(m->hornFilterAHz); } },
        { "whirl.horn.filter.a.hz", 64, float(250 + 7750.0 * 4096 / 16129), [](const whirl_module* m) { return double(m->hornFilterAHz); } },
        { "whirl.horn.filter.a.hz", 127, 8000, [](const whirl_module* m) { return double(m->hornFilterAHz); } },
        { "whirl.horn.filter.b.q", 0, float(0.01), [](const whirl_module* m) { return double(m->hornFilterBQ); } },
        { "whirl.horn.filter.b.q", 127, 6, [](const whirl_module* m) { return double(m->hornFilterBQ); } },
        { "whirl.horn.filter.b.gain", 0, -48, [](const whirl_module* m) { return double(m->hornFilterBGainDb); } },
        { "whirl.horn.filter.b.gain", 127, 48, [](const whirl_module* m) { return double(m->hornFilterBGainDb); } },
        { "whirl.horn.filter.b.type", 60, 4, [](const whirl_module* m) { return double(m->hornFilterBType); } },
        { "whirl.horn.filter.b.hz", 1, float(250 + 7750.0 / 16129), [](const whirl_module* m) { return double(m->hornFilterBHz); } },
        { "whirl.horn.brakepos", 127, 1.0, [](const whirl_module* m) { return m->hornBrakePos; } },
        { "whirl.drum.brakepos", 64, 64 / 127.0, [](const whirl_module* m) { return m->drumBrakePos; } },
        { "whirl.horn.acceleration", 127, float(127 / 80.0 + 0.01), [](const whirl_module* m) { return double(m->hornAccelerationS); } },
        { "whirl.horn.deceleration", 0, float(0.01), [](const whirl_module* m) { return double(m->hornDecelerationS); } },
        { "whirl.drum.acceleration", 127, float(127 / 14.0 + 0.01), [](const whirl_module* m) { return double(m->drumAccelerationS); } },
        { "whirl.drum.deceleration", 14, float(1.01), [](const whirl_module* m) { return double(m->drumDecelerationS); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " " << int(c.v));
        control(c.name, c.v);
        EXPECT_EQ(c.read(w), c.stored);
    }
    EXPECT_TRUE(reports.empty()) << "settings are not reported";
}

TEST_F(WhirlTest, InvalidFilterSettingsAreStoredButKeepTheCoefficients)
{
    build();
    auto coefficients = [](const whirl_biquad& s) { return std::vector<float> { s.a1, s.a2, s.b0, s.b1, s.b2 }; };
    const std::vector<float> initial = coefficients(w->hornSectionA);

    // These give a Q of 0.01, about 0.057 and 6. Each is stored, but none may reach the
    // coefficients.
    for (unsigned char v : { 0, 1, 127 }) {
        SCOPED_TRACE(int(v));
        control("whirl.horn.filter.a.q", v);
        EXPECT_EQ(w->hornFilterAQ, static_cast<float>(v / 127.0 * 5.99 + 0.01));
        EXPECT_EQ(coefficients(w->hornSectionA), initial);
    }
    // Q is still 6 from the last pass of the loop, so these two valid changes are stored without
    // effect for now.
    control("whirl.horn.filter.a.hz", 90);
    control("whirl.horn.filter.a.gain", 70);
    EXPECT_EQ(coefficients(w->hornSectionA), initial) << "an invalid Q blocks every recomputation";

    // A valid Q lifts the block, and the new coefficients must include the frequency and gain
    // stored in the meantime.
    control("whirl.horn.filter.a.q", 64);
    double C[6];
    eqCompute(EQC_LPF, C, w->hornFilterAHz, w->hornFilterAQ, w->hornFilterAGainDb, 48000.0);
    EXPECT_EQ(coefficients(w->hornSectionA),
              (std::vector<float> { float(C[EQC_A1]), float(C[EQC_A2]), float(C[EQC_B0]), float(C[EQC_B1]),
                                    float(C[EQC_B2]) }));

    // Captures the coefficients right after the switch to peaking, while the gain is still 70 /
    // 127 x 96 - 48, about 4.9 dB.
    const std::vector<float> peaking0 = [&] {
        control("whirl.horn.filter.a.type", 100);  // (100 x 137) >> 11 = 6, peaking
        return coefficients(w->hornSectionA);
    }();
    for (unsigned char v : { 0, 127 }) {
        control("whirl.horn.filter.a.gain", v);
        EXPECT_EQ(coefficients(w->hornSectionA), peaking0) << "+-48 dB is outside the open range";
    }
    control("whirl.horn.filter.a.gain", 64);
    EXPECT_NE(coefficients(w->hornSectionA), peaking0);
    // The gain, about 0.38 dB, is computed here in double and not read from the float field, hence
    // the comparison with a small tolerance.
    eqCompute(EQC_PEQ, C, w->hornFilterAHz, w->hornFilterAQ, 64 / 127.0 * 96 - 48, 48000.0);
    EXPECT_FLOAT_EQ(w->hornSectionA.b0, float(C[EQC_B0]));
}

TEST_F(WhirlTest, TypedFilterSettersIgnoreOutOfRangeValues)
{
    build();
    // Types wrap over nine values, so -2 becomes 7.
    isetHornFilterBType(w, -2);
    EXPECT_EQ(w->hornFilterBType, 7.0f);
    // Unlike the RPM setters, these do not clamp: a frequency, Q or gain outside its range leaves
    // the default in place.
    fsetHornFilterBFrequency(w, 200.0f);
    fsetHornFilterBQ(w, 7.0f);
    fsetHornFilterBGain(w, NAN);
    EXPECT_EQ(w->hornFilterBHz, 300.0f);
    EXPECT_EQ(w->hornFilterBQ, 1.0f);
    EXPECT_EQ(w->hornFilterBGainDb, -30.0f);

    fsetDrumFilterFrequency(w, 1000.0f);
    isetDrumFilterType(w, 15);  // 15 mod 9 = 6, peaking
    EXPECT_EQ(w->drumFilterType, 6);
    double C[6];
    // Q and gain come from the module, so the check holds for whatever defaults the drum filter
    // has.
    eqCompute(EQC_PEQ, C, 1000.0, w->drumFilterQ, w->drumFilterGainDb, 48000.0);
    EXPECT_EQ(w->drumSectionLeft.b0, float(C[EQC_B0]));
    EXPECT_EQ(w->drumSectionRight.b0, float(C[EQC_B0])) << "both drum outputs share the filter";
    EXPECT_EQ(w->drumSectionRight.a2, w->drumSectionLeft.a2);
}

TEST_F(WhirlTest, NothingIsReportedBeforeTheBuild)
{
    // The module is allocated but not built, so each of these calls must work without announcing
    // anything.
    setRevSelect(w, 2);
    useRevOption(w, 3, 3);
    revControlAll(w, 127);
    setWhirlSustainPedal(w, 127);
    whirlSetHornSlowRpm(w, 50.0f);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(w->preset, 0);
    // A speed is RPM divided by 60 times the sample rate, so a rate of zero would turn these
    // entries infinite or NaN.
    for (int k = 0; k < whirlNumPairs; ++k) {
        EXPECT_TRUE(std::isfinite(w->speedPairs[k].horn));
        EXPECT_TRUE(std::isfinite(w->speedPairs[k].drum));
    }
}

TEST_F(WhirlTest, InitValuesRestoresDefaultsAndStopsTheRotors)
{
    build();
    // A second, untouched module supplies the defaults, so the test does not repeat their numbers.
    whirl_module* fresh = allocWhirl();
    // Moves the compared settings away from their defaults, so that each check below can only pass
    // if initValues restores them.
    control("rotary.speed-select", 127);
    control("whirl.horn.acceleration", 3);
    w->hornAngle = 0.3;
    w->hornSpeed = 0.001;
    w->bypass = 1;
    fsetHornMicWidth(w, 0.5f);
    initValues(w);
    EXPECT_EQ(w->hornAccelerationS, fresh->hornAccelerationS);
    EXPECT_EQ(w->preset, 0);
    EXPECT_EQ(w->bypass, 0);
    EXPECT_EQ(w->hornAngle, 0.0);
    EXPECT_EQ(w->hornSpeed, 0.0);
    // The preset is slow again, yet the target is 0: the rotors stay at rest until speeds are
    // computed anew.
    EXPECT_EQ(w->hornTarget, 0.0);
    EXPECT_EQ(w->hornDirection, 0);
    EXPECT_EQ(0, memcmp(w->widthGains, fresh->widthGains, sizeof w->widthGains));
    EXPECT_EQ(w->sampleRateHz, 48000.0) << "the build's tables stay usable";
    freeWhirl(fresh);
}
