/*
 * Checks how drawbar, swell, percussion and vibrato settings change the tone generator, and what
 * the controller table reports about them. Most tests build a whole generator, drive it by a
 * direct setter or by a controller name, and read the result from its fields or from the running
 * state. Reports listens at the table's change hook, so a test can compare the order of reports as
 * well as their content. Buses 0 to 8 belong to the upper manual, 9 to 17 to the lower and 18 to
 * 26 to the pedals, and the drawbar functions have the same numbers as ids.
 */
#include "ToneGeneratorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

struct Report {
    int id;
    std::string name;
    int value;
    // Needed so that a whole vector of reports can be compared in one expectation.
    bool operator==(const Report&) const = default;
};

// Records every change the controller table reports.
struct Reports {
    // The table keeps the address of seen, so this object must stay where it is, neither copied
    // nor moved, for as long as changes may be reported.
    explicit Reports(control_function_table* m)
    {
        setControlFunctionCallback(m, [](int id, const char* name, unsigned char v, cc_assignment*, void* user) {
            static_cast<std::vector<Report>*>(user)->push_back({ id, name, v });
        }, &seen);
    }
    std::vector<Report> seen;
};

} // namespace

TEST(Drawbars, ControllerValueToBusLevel)
{
    BuiltToneGenerator b;
    // The pairs stand on both sides of a step and fit 1 - floor((value + 8) / 16) / 8. For 23 the
    // quotient is 1, giving 0.875; for 24 it is 2, giving 0.75. Higher controller values therefore
    // mean a quieter bus.
    const struct {
        int value;
        float level;
    } cases[] = { { 0, 1.0f }, { 7, 1.0f }, { 8, 0.875f }, { 23, 0.875f }, { 24, 0.75f },
                  { 119, 0.125f }, { 120, 0.0f }, { 127, 0.0f } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Cleared each time, so that the 1 below proves this very call raised the flag.
        b.tg->drawbarsChanged = 0;
        setDrawbar2(b.tg, static_cast<unsigned char>(c.value));
        EXPECT_FLOAT_EQ(b.tg->busLevels[2], c.level);
        EXPECT_EQ(b.tg->drawbarsChanged, 1);
        // The third lower drawbar is bus 9 + 2 = 11, and the ninth pedal drawbar is bus 18 + 8 =
        // 26.
        callMIDIControlFunction(b.modules.controls, "lower.drawbar8", c.value);
        EXPECT_FLOAT_EQ(b.tg->busLevels[11], c.level);
        callMIDIControlFunction(b.modules.controls, "pedal.drawbar1", c.value);
        EXPECT_FLOAT_EQ(b.tg->busLevels[26], c.level);
    }
}

TEST(Drawbars, SetDrawBarsAppliesAndReportsEachDrawbar)
{
    BuiltToneGenerator b;
    Reports reports(b.modules.controls);
    const int settings[9] = { 0, 1, 2, 3, 4, 5, 6, 7, 8 };
    setDrawBars(&b.modules, 0, settings);
    // A setting s is reported as 128 - 16 * s, held to 127: setting 1 gives 112 and setting 0
    // gives 127. Sent back as a controller value, 112 leads to setting 1 again.
    const int reported[9] = { 127, 112, 96, 80, 64, 48, 32, 16, 0 };
    ASSERT_EQ(reports.seen.size(), 9u);
    for (int d = 0; d < 9; ++d) {
        SCOPED_TRACE(d);
        EXPECT_EQ(reports.seen[d].id, d);
        EXPECT_EQ(reports.seen[d].value, reported[d]);
        EXPECT_EQ(b.modules.state->values[d], reported[d]);
        // Bus 8 is the percussion trigger bus; with percussion off it takes its setting too.
        EXPECT_FLOAT_EQ(b.tg->busLevels[d], settings[d] / 8.0f);
    }
}

TEST(Drawbars, SetDrawBarsChoosesTheManualAndLimitsSettings)
{
    // The expected arrays hold what remains after limiting: -3 acts as 0 and is reported as 127,
    // while 12 and 9 act as 8 and are reported as 0.
    struct Case {
        const char* name;
        unsigned manual;
        int settings[9];
        int firstBus;
        float levels[9];
        int reported[9];
    } cases[] = {
        { "pedal", 2, { 8, 8, 0, 0, 0, 0, 0, 0, 0 }, 18, { 1, 1, 0, 0, 0, 0, 0, 0, 0 },
          { 0, 0, 127, 127, 127, 127, 127, 127, 127 } },
        { "lower", 1, { 4, 0, 0, 0, 0, 0, 0, 0, 8 }, 9, { 0.5f, 0, 0, 0, 0, 0, 0, 0, 1 },
          { 64, 127, 127, 127, 127, 127, 127, 127, 0 } },
        { "unknown manual counts as upper", 7, { 8, 0, 0, 0, 0, 0, 0, 0, 0 }, 0, { 1, 0, 0, 0, 0, 0, 0, 0, 0 },
          { 0, 127, 127, 127, 127, 127, 127, 127, 127 } },
        { "out-of-range settings are limited", 0, { -3, 12, 9, 0, 0, 0, 0, 0, 0 }, 0, { 0, 1, 1, 0, 0, 0, 0, 0, 0 },
          { 127, 0, 0, 127, 127, 127, 127, 127, 127 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new generator for each case keeps bus levels and reports of the previous one out of
        // the comparison.
        BuiltToneGenerator b;
        Reports reports(b.modules.controls);
        setDrawBars(&b.modules, c.manual, c.settings);
        ASSERT_EQ(reports.seen.size(), 9u);
        for (int d = 0; d < 9; ++d) {
            EXPECT_FLOAT_EQ(b.tg->busLevels[c.firstBus + d], c.levels[d]) << d;
            EXPECT_EQ(reports.seen[d].id, c.firstBus + d);
            EXPECT_EQ(reports.seen[d].value, c.reported[d]) << d;
        }
    }
}

TEST(Swell, BothPedalsSetOneGainAndReportEachOther)
{
    BuiltToneGenerator b;
    Reports reports(b.modules.controls);
    callMIDIControlFunction(b.modules.controls, "swellpedal2", 64);
    // The gain is linear in the value: 0.07 * 64 / 127 = 0.035276.
    EXPECT_NEAR(b.tg->swellGain, 0.035276f, 1e-6);
    // The partner pedal is reported before the pedal that was called; the comparison depends on
    // this order.
    EXPECT_EQ(reports.seen, (std::vector<Report> { { 35, "swellpedal1", 64 }, { 36, "swellpedal2", 64 } }));
    EXPECT_EQ(b.modules.state->values[getCCFunctionId("swellpedal1")], 64);
    EXPECT_EQ(b.modules.state->values[getCCFunctionId("swellpedal2")], 64);

    // Calling the setter directly, without going through the table, must still bring the other
    // pedal's record along.
    setSwellPedal1FromMIDI(b.tg, 127);
    EXPECT_FLOAT_EQ(b.tg->swellGain, 0.07f);
    EXPECT_EQ(b.modules.state->values[getCCFunctionId("swellpedal2")], 127);
    setSwellPedal1FromMIDI(b.tg, 0);
    EXPECT_EQ(b.tg->swellGain, 0.0f);
}

TEST(Percussion, TriggerBusIsMutedWhileOnAndRestoredWhenOff)
{
    BuiltToneGenerator b;
    tonegen_module* t = b.tg;
    // (40 + 8) / 16 = 3 steps down from 8 leaves 5, and 5 / 8 = 0.625.
    setDrawbar8(t, 40);  // setting 5
    EXPECT_FLOAT_EQ(t->busLevels[8], 0.625f);
    // 64 is the lowest value that switches on, and 63 below the highest that switches off.
    callMIDIControlFunction(b.modules.controls, "percussion.enable", 64);
    EXPECT_EQ(t->percussionEnabled, 1);
    EXPECT_EQ(t->routing & routePercussion, routePercussion);
    EXPECT_EQ(t->busLevels[8], 0.0f);
    // While percussion is on, a drawbar move is only remembered in percussionTriggerSetting.
    // Switching off then applies the newest setting, 8 / 8 = 1, and not the 0.625 from before.
    setDrawbar8(t, 0);
    EXPECT_EQ(t->busLevels[8], 0.0f);
    EXPECT_EQ(t->percussionTriggerSetting, 8);
    callMIDIControlFunction(b.modules.controls, "percussion.enable", 63);
    EXPECT_EQ(t->percussionEnabled, 0);
    EXPECT_EQ(t->routing & routePercussion, 0u);
    EXPECT_FLOAT_EQ(t->busLevels[8], 1.0f);
}

TEST(Percussion, NoTriggerBusTouchesNoBus)
{
    // With -1 there is no trigger bus, so switching must neither mute nor restore anything; used
    // as an index, -1 would fall outside the bus array.
    BuiltToneGenerator b([](BuiltToneGenerator& t) { t.set("osc.perc.bus.trig", "-1"); });
    tonegen_module* t = b.tg;
    float before[numBuses];
    std::copy(std::begin(t->busLevels), std::end(t->busLevels), before);
    t->drawbarsChanged = 0;
    // Any nonzero value counts as on and is stored as 1.
    setPercussionEnabled(t, 5);
    EXPECT_EQ(t->percussionEnabled, 1);
    setPercussionEnabled(t, 0);
    EXPECT_EQ(t->drawbarsChanged, 0);
    for (int bus = 0; bus < numBuses; ++bus)
        EXPECT_EQ(t->busLevels[bus], before[bus]) << bus;
}

TEST(Percussion, SwitchesChooseStartLevelFactorAndBus)
{
    struct Case {
        const char* name;
        const char* function;
        int value;
        float startLevel, swellFactor, decay;
        int bus;
    } cases[] = {
        { "soft", "percussion.volume", 64, 11.0f * 0.5012f, 1.0f, 0.9995f, 4 },
        { "normal", "percussion.volume", 63, 11.0f, 0.60512f, 0.9995f, 4 },
        { "slow", "percussion.decay", 0, 11.0f, 0.60512f, 0.9999f, 4 },
        { "fast", "percussion.decay", 127, 11.0f, 0.60512f, 0.9995f, 4 },
        { "second harmonic", "percussion.harmonic", 64, 11.0f, 0.60512f, 0.9995f, 3 },
        { "third harmonic", "percussion.harmonic", 63, 11.0f, 0.60512f, 0.9995f, 4 },
    };
    // One generator serves all cases, so their order matters: "normal" undoes "soft" before the
    // decay cases expect a start level of 11, and "fast" undoes "slow" before the harmonic cases
    // expect 0.9995.
    BuiltToneGenerator b;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        callMIDIControlFunction(b.modules.controls, c.function, c.value);
        EXPECT_FLOAT_EQ(b.tg->percussionStartLevel, c.startLevel);
        EXPECT_FLOAT_EQ(b.tg->percussionSwellFactor, c.swellFactor);
        EXPECT_FLOAT_EQ(b.tg->percussionDecay, c.decay);
        EXPECT_EQ(b.tg->percussionBus, c.bus);
    }
}

TEST(Percussion, DecayTimesGiveSixtyDecibelsAndNeverAnInfiniteFactor)
{
    BuiltToneGenerator b;
    tonegen_module* t = b.tg;
    setFastPercussionDecay(t, 0.5);
    setSlowPercussionDecay(t, 2.0);
    // Indices 0 and 1 are the fast factors for normal and soft volume, 2 and 3 the slow ones. Each
    // pair shares its time but not its start level, so the factors differ.
    const struct {
        int index;
        double start, seconds;
    } factors[] = { { 0, 1.0, 0.5 }, { 1, 0.5012, 0.5 }, { 2, 1.0, 2.0 }, { 3, 0.5012, 2.0 } };
    for (const auto& f : factors) {
        SCOPED_TRACE(f.index);
        // The factor applies once per sample, so 0.5 seconds at 48000 Hz is a power of 24000,
        // which must bring the level to about 0.001. The tolerance leaves room for the rounding of
        // a float multiplied that often.
        const double after = f.start * std::pow(static_cast<double>(t->percussionDecays[f.index]), f.seconds * 48000.0);
        EXPECT_NEAR(20.0 * std::log10(after), -60.0, 0.5);
    }
    EXPECT_EQ(t->percussionDecay, t->percussionDecays[0]);

    // A negative time is not kept; 0.1 seconds takes its place.
    setFastPercussionDecay(t, -1.0);
    EXPECT_EQ(t->percussionFastSeconds, 0.1);

    // A start level of 0 cannot decay: the factor keeps the level instead of becoming infinite.
    setNormalPercussionGain(t, 0.0);
    setFastPercussionDecay(t, 1.0);
    for (float f : t->percussionDecays)
        EXPECT_TRUE(std::isfinite(f));
    EXPECT_EQ(t->percussionDecays[0], 1.0f);
    EXPECT_EQ(getPercDecayConst_spl(0.0, 0.001, 100.0), 1.0);
    // Going from 1 to 0.5 within a single sample needs the factor 0.5 itself.
    EXPECT_NEAR(getPercDecayConst_spl(1.0, 0.5, 1.0), 0.5, 1e-12);
}

TEST(Percussion, GainSettersActAtTheNextVolumeChange)
{
    BuiltToneGenerator b;
    tonegen_module* t = b.tg;
    setSoftPercussionGain(t, 0.25);
    setPercussionGainScaling(t, 10.0);
    // Both gains are stored by now, but the level in use stays at 11 until the volume is chosen
    // again; then it becomes 0.25 * 10 = 2.5.
    EXPECT_FLOAT_EQ(t->percussionStartLevel, 11.0f);
    setPercussionVolume(t, 1);
    EXPECT_FLOAT_EQ(t->percussionStartLevel, 2.5f);
    setPercussionFirst(t, 1);
    EXPECT_EQ(t->percussionBus, 3);
    setPercussionFast(t, 0);
    EXPECT_FLOAT_EQ(t->percussionDecay, 0.9999f);
}

TEST(Routing, VibratoBitsPerManual)
{
    tonegen_module* t = allocTonegen();
    setVibratoUpper(t, 1);
    EXPECT_EQ(getVibratoRouting(t), 2);
    setVibratoLower(t, 7);
    EXPECT_EQ(getVibratoRouting(t), 3);
    // Percussion shares the routing word with the vibrato bits, 2 for upper and 1 for lower.
    // Reading the vibrato routing must mask it out, and clearing a vibrato bit must leave it set.
    t->routing |= routePercussion;
    setVibratoUpper(t, 0);
    EXPECT_EQ(getVibratoRouting(t), 1);
    EXPECT_EQ(t->routing & routePercussion, routePercussion);
    freeToneGenerator(t);
}
