/*
 * Checks the tone generator's record as allocated, after its setters, and after a full build by
 * the engine's module factory. The record tests allocate and free a record themselves; the build
 * tests go through BuiltToneGenerator, whose configure callback sets keys before the build reads
 * them. The tests then look at what the build derived: wheel frequencies, one wave buffer for each
 * wheel, the lists linking wheels to terminals and keys, gain tables and controller registrations.
 * Expected lengths and increments hold for 48 kHz unless a test passes another rate. The random
 * source is global, so a test that replaces it must reset it.
 */
#include "ToneGeneratorFixture.h"

#include "Capture.h"
#include "engine/randomDraw.h"

#include <cstdlib>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

namespace {

// One list entry reduced to wheel and bus. The level is left out, so a test that cares about
// levels walks the list itself. The defaulted comparison is what lets whole vectors be compared in
// one assertion.
struct Contribution {
    int wheel, bus;
    bool operator==(const Contribution&) const = default;
};

// Copies in list order without sorting, so a comparison with the result also checks the order in
// which the build left the entries. A key whose list is null gives an empty vector.
std::vector<Contribution> contributionsOf(const tonegen_module* t, int key)
{
    std::vector<Contribution> out;
    for (const ListElement* e = t->contributionLists[key]; e; e = e->next)
        out.push_back({ e->wheel, e->bus });
    return out;
}

} // namespace

TEST(ToneGeneratorRecord, FreshRecordHoldsStartValues)
{
    // Nothing is built here, so these are the values that configuration keys and the build start
    // from.
    tonegen_module* t = allocTonegen();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->tuning, 440.0);
    EXPECT_EQ(t->temperament, 1);
    EXPECT_EQ(t->model, 2);
    EXPECT_FLOAT_EQ(t->swellGain, 0.07f);
    EXPECT_FLOAT_EQ(t->outputLevel, 0.07f);
    EXPECT_FLOAT_EQ(t->keyclickGain, 0.2f);
    EXPECT_EQ(t->attackModel, 1);
    EXPECT_EQ(t->releaseModel, 1);
    // -1 means no length has been chosen yet. The build puts real lengths in its place: at 48 kHz
    // they become 17 and 88 samples.
    EXPECT_EQ(t->clickMinLength, -1);
    EXPECT_EQ(t->clickMaxLength, -1);
    EXPECT_EQ(t->percussionEnabled, 0);
    EXPECT_EQ(t->percussionBus, 4);
    EXPECT_EQ(t->percussionTriggerBus, 8);
    EXPECT_FLOAT_EQ(t->percussionGain, 11.0f);
    EXPECT_FLOAT_EQ(t->percussionSoftStart, 0.5012f);
    EXPECT_FLOAT_EQ(t->percussionDecays[2], 0.9999f);
    EXPECT_FLOAT_EQ(t->percussionSwellFactors[0], 0.60512f);
    EXPECT_EQ(t->wavePrecision, 0.001);
    EXPECT_EQ(t->compartmentCrosstalk, 0.0025118815);
    EXPECT_EQ(t->harmonicLevels[0], 1.0);
    EXPECT_EQ(t->harmonicLevels[1], 0.0);
    // The key queue starts empty, with both pointers on its first word. Its end pointer lies one
    // past the last word.
    EXPECT_EQ(t->keyQueueWrite, t->keyQueue);
    EXPECT_EQ(t->keyQueueRead, t->keyQueue);
    EXPECT_EQ(t->keyQueueEnd, t->keyQueue + keyQueueWords);
    EXPECT_FLOAT_EQ(t->compressionCurrent, 1.0f);
    EXPECT_FLOAT_EQ(t->swellCurrent, 1.0f);
    // The scanner block starts as V3 in vibrato mode.
    EXPECT_EQ(t->scanner.currentTable, t->scanner.offsetTableV3);
    EXPECT_EQ(t->scanner.position, 511u);
    EXPECT_EQ(t->scanner.rateHz, 7.25);
    EXPECT_EQ(t->scanner.depthV2Samples, 6.0);
    EXPECT_EQ(t->scanner.chorus, 0);
    // Starts at slot 0, unlike the loops over built wheels, which run from 1 to numWheels: slot 0
    // must hold no buffer either.
    for (int w = 0; w < wheelSlots; ++w)
        EXPECT_EQ(t->oscillators[w].wave, nullptr);
    freeToneGenerator(t);
}

// Blocks link through the next pointer of their slot 0. The first block also holds back slot 1, so
// it has one element fewer to give than the blocks after it.
TEST(ToneGeneratorRecord, PoolServes198FromTheFirstBlockAnd199FromEachLater)
{
    tonegen_module* t = allocTonegen();
    std::vector<ListElement*> got;
    // The count uses up the first two blocks exactly and then asks for one more: indices 0 to 197
    // come from the first, 198 to 396 from the second, and 397 has to open the third.
    for (int i = 0; i < 198 + 199 + 1; ++i) {
        got.push_back(newListElement(t));
        EXPECT_EQ(got.back()->next, nullptr);
    }
    ListElement* first = t->poolBlocks;
    for (int i = 0; i < 198; ++i)
        ASSERT_EQ(got[i], first + 2 + i) << i;
    // The second block: its slot 0 is the link, slots 1..199 are served in order.
    ListElement* second = got[198] - 1;
    // The new element must lie outside the first block's slots, which shows that a new block was
    // opened instead of running on past the end of the old one.
    EXPECT_TRUE(got[198] < first || got[198] >= first + poolBlockSlots);
    for (int i = 0; i < 199; ++i)
        ASSERT_EQ(got[198 + i], second + 1 + i) << i;
    // The 398th opens a third block, chained in right after the first.
    ListElement* third = got[397] - 1;
    EXPECT_TRUE(got[397] < second || got[397] >= second + poolBlockSlots);
    // The chain is now first, third, second, null. The first block stays at the head, so the
    // pointer taken from poolBlocks earlier is still good, and later blocks are put in behind it.
    EXPECT_EQ(first[0].next, third);
    EXPECT_EQ(third[0].next, second);
    EXPECT_EQ(second[0].next, nullptr);
    freeToneGenerator(t);  // the sanitizer run checks every block is freed
}

TEST(ToneGeneratorRecord, SettersAcceptOnlyTheirRanges)
{
    tonegen_module* t = allocTonegen();
    struct Case {
        const char* name;
        void (*apply)(tonegen_module*);
        double tuning, precision;
        int model;
    } cases[] = {
        { "tuning in range", [](tonegen_module* m) { setTuning(m, 220.0); }, 220.0, 0.001, 2 },
        { "tuning too low", [](tonegen_module* m) { setTuning(m, 219.9); }, 220.0, 0.001, 2 },
        { "tuning too high", [](tonegen_module* m) { setTuning(m, 880.1); }, 220.0, 0.001, 2 },
        { "precision positive", [](tonegen_module* m) { setWavePrecision(m, 0.5); }, 220.0, 0.5, 2 },
        { "precision zero", [](tonegen_module* m) { setWavePrecision(m, 0.0); }, 220.0, 0.5, 2 },
        { "model 0", [](tonegen_module* m) { setToneGeneratorModel(m, 0); }, 220.0, 0.5, 0 },
        { "model 3", [](tonegen_module* m) { setToneGeneratorModel(m, 3); }, 220.0, 0.5, 0 },
        { "model -1", [](tonegen_module* m) { setToneGeneratorModel(m, -1); }, 220.0, 0.5, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.apply(t);
        EXPECT_EQ(t->tuning, c.tuning);
        EXPECT_EQ(t->wavePrecision, c.precision);
        EXPECT_EQ(t->model, c.model);
    }
    // Decibels here are amplitude ratios: 10 to the power of -20/20 is 0.1.
    EXPECT_NEAR(dBToGain(-20.0), 0.1, 1e-15);
    freeToneGenerator(t);
}

// A geared wheel's frequency is teeth times shaft speed times gear ratio: wheel 10 has 2 teeth, so
// 2 * 20 * 11/8 = 55 Hz at 20 turns a second. Equal temperament is anchored to the tuning instead,
// with wheel 10 at 440 / 8 and wheel 22 an octave above it.
TEST(ToneGeneratorBuild, GearAndEqualFrequencies)
{
    BuiltToneGenerator gear60;
    BuiltToneGenerator equal([](BuiltToneGenerator& b) { b.set("osc.temperament", "equal"); });
    BuiltToneGenerator gear50([](BuiltToneGenerator& b) { b.set("osc.temperament", "gear50"); });
    struct Case {
        const char* name;
        const tonegen_module* t;
        int wheel;
        double hz;
    } cases[] = {
        { "gear60 wheel 10: 11:8, two teeth", gear60.tg, 10, 55.0 },
        { "gear60 wheel 85: 192 teeth, 12:11", gear60.tg, 85, 192.0 * 20.0 * 12.0 / 11.0 },
        { "gear60 wheel 1: 85:104", gear60.tg, 1, 2.0 * 20.0 * 85.0 / 104.0 },
        { "gear50 wheel 10: 11:10 at 25 rps", gear50.tg, 10, 2.0 * 25.0 * 11.0 / 10.0 },
        { "equal wheel 1", equal.tg, 1, 32.7031956626 },
        { "equal wheel 10", equal.tg, 10, 55.0 },
        { "equal wheel 22", equal.tg, 22, 110.0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(c.t->oscillators[c.wheel].frequency, c.hz, 1e-9);
    }
    EXPECT_NEAR(gear60.tg->oscillators[85].frequency, 4189.0909, 1e-4);
}

TEST(ToneGeneratorBuild, WaveLengthsHoldWholeCycles)
{
    // A buffer is played as a loop, so it has to hold close to a whole number of cycles or the
    // seam would click. The build picks the cycle count, and with it the length.
    BuiltToneGenerator b;
    const struct {
        int wheel;
        size_t length;
    } known[] = { { 1, 1468 }, { 10, 3491 }, { 49, 1560 }, { 85, 550 } };
    // Wheel 85 takes 275/24 samples a cycle. 24 cycles would fit exactly in 275 samples, but that
    // is below the minimum of 384, so it gets 48 cycles in 550.
    for (const auto& k : known) {
        SCOPED_TRACE(k.wheel);
        EXPECT_EQ(b.tg->oscillators[k.wheel].length, k.length);
    }
    for (int w = 1; w <= numWheels; ++w) {
        SCOPED_TRACE(w);
        const oscillator& o = b.tg->oscillators[w];
        ASSERT_NE(o.wave, nullptr);
        EXPECT_GE(o.length, 384u);
        EXPECT_LE(o.length, 4096u);
        // Among the cycle counts that fit 384..4096 samples: the first whose
        // length rounds within the precision, else the one that rounds best.
        const int minCycles = static_cast<int>(std::ceil(o.frequency * 384 / 48000.0));
        const int maxCycles = static_cast<int>(std::floor(4096 * o.frequency / 48000.0));
        ASSERT_LE(minCycles, maxCycles);
        // Wheel 10 at 55 Hz may hold 1 to 4 cycles, of 872.73, 1745.45, 2618.18 or 3490.91
        // samples. None is within 0.001 of a whole number, so the closest one, 4 cycles, wins and
        // the length is 3491.
        int chosen = minCycles;
        // Rounding is off by at most 0.5, so starting at 1.0 makes the first candidate count as
        // the best so far.
        double bestError = 1.0;
        for (int c = minCycles; c <= maxCycles; ++c) {
            const double exact = c * 48000.0 / o.frequency;
            const double error = std::fabs(exact - std::rint(exact));
            if (error < bestError) {
                bestError = error;
                chosen = c;
            }
            // Stopping here keeps the shortest buffer that is precise enough, even where a longer
            // one would round better still.
            if (error < 0.001)
                break;
        }
        EXPECT_EQ(o.length, static_cast<size_t>(std::rint(chosen * 48000.0 / o.frequency)));
        // -1 marks a wheel that is not sounding.
        EXPECT_EQ(o.activeIndex, -1);
    }
}

// Takes the ideal sine away from each sample and sorts what is left into two kinds: nothing, or
// one dither step of about 3.05e-5. The tolerance of 2e-6 is far below the step, so the two cannot
// be confused.
TEST(ToneGeneratorBuild, WaveIsTheScaledSinePlusHalfTheTimeOneDitherStep)
{
    BuiltToneGenerator b;
    const oscillator& o = b.tg->oscillators[49];
    const double dither = static_cast<float>(1.0 / 32767.0);
    int dithered = 0;
    for (size_t s = 0; s < o.length; ++s) {
        const double ideal = std::sin(2.0 * std::numbers::pi * o.frequency * s / 48000.0);
        const double residual = o.wave[s] - ideal;
        const bool isDithered = std::fabs(residual - dither) < 2e-6;
        ASSERT_TRUE(isDithered || std::fabs(residual) < 2e-6) << s << " residual " << residual;
        dithered += isDithered;
    }
    // The draw is random, so the share is only bounded: of 1560 samples, more than 624 and fewer
    // than 936 may carry the step.
    EXPECT_GT(dithered, static_cast<int>(o.length) * 2 / 5);
    EXPECT_LT(dithered, static_cast<int>(o.length) * 3 / 5);
}

TEST(ToneGeneratorBuild, HarmonicsAboveNyquistAreDroppedButStillScale)
{
    // Wheel 85 (4189 Hz): harmonics 1-5 are below 24 kHz, 6 and above are not.
    BuiltToneGenerator b([](BuiltToneGenerator& t) {
        // A harmonic key adds to what the wheel already has. The fundamental starts at 1.0, so
        // -0.5 leaves 0.5.
        t.set("osc.harmonic.w85.f1", "-0.5");  // 1.0 + (-0.5)
        t.set("osc.harmonic.w85.f3", "0.5");
        t.set("osc.harmonic.w85.f8", "1.0");   // above Nyquist: only scales
    });
    const oscillator& o = b.tg->oscillators[85];
    // The scale divides by the sum of all absolute levels, the dropped eighth harmonic included.
    // Without that one the divisor would be 1.0 and the wave twice as high.
    const double scale = 1.0 / 2.0;  // |0.5| + |0.5| + |1.0|
    double worst = 0.0;
    for (size_t s = 0; s < o.length; ++s) {
        const double x = 2.0 * std::numbers::pi * o.frequency * s / 48000.0;
        const double ideal = scale * (0.5 * std::sin(x) + 0.5 * std::sin(3 * x));
        worst = std::max(worst, std::fabs(o.wave[s] - ideal));
    }
    // The bound has to leave room for one dither step, about 3.05e-5, on top of float rounding.
    EXPECT_LT(worst, 4e-5);
}

// A fundamental of 1.0 and an added -1 sum to zero, so dividing by the sum of levels would give
// NaN. The wheel must still get a buffer, filled with exact zeros and without dither.
TEST(ToneGeneratorBuild, WheelWhoseHarmonicsCancelIsSilentNotNaN)
{
    BuiltToneGenerator b([](BuiltToneGenerator& t) { t.set("osc.harmonic.w40.f1", "-1"); });
    const oscillator& silent = b.tg->oscillators[40];
    ASSERT_NE(silent.wave, nullptr);
    for (size_t s = 0; s < silent.length; ++s)
        ASSERT_EQ(silent.wave[s], 0.0f) << s;
    float peak = 0.0f;
    for (size_t s = 0; s < b.tg->oscillators[41].length; ++s)
        peak = std::max(peak, std::fabs(b.tg->oscillators[41].wave[s]));
    // The neighbouring wheel keeps full height, so the key reached wheel 40 alone. The tolerance
    // covers the dither and samples that fall just beside the crest.
    EXPECT_NEAR(peak, 1.0f, 1e-3);
}

// A wheel at level 0 still has a tone to scale: its buffer keeps the dither,
// which only a wheel with no harmonics at all leaves out.
TEST(ToneGeneratorBuild, WheelAtLevelZeroKeepsItsDither)
{
    // Level 0 turns the sine into exact zeros, so the samples are compared without a tolerance:
    // either 0 or exactly one dither step.
    BuiltToneGenerator b([](BuiltToneGenerator& t) { t.set("osc.eqv.40", "0"); });
    const oscillator& o = b.tg->oscillators[40];
    ASSERT_EQ(o.attenuation, 0.0);
    const float dither = static_cast<float>(1.0 / 32767.0);
    int dithered = 0;
    for (size_t s = 0; s < o.length; ++s) {
        ASSERT_TRUE(o.wave[s] == 0.0f || o.wave[s] == dither) << s << " holds " << o.wave[s];
        dithered += o.wave[s] == dither;
    }
    EXPECT_GT(dithered, static_cast<int>(o.length) * 2 / 5);
    EXPECT_LT(dithered, static_cast<int>(o.length) * 3 / 5);
}

namespace {
// The random source is a plain function with no argument to carry a counter, so the count lives
// here and has to be set to zero before each build.
long buildDraws = 0;
int countingDraw()
{
    ++buildDraws;
    return rand();
}
} // namespace

TEST(ToneGeneratorBuild, EverySampleDrawsOnceSilentWheelsIncluded)
{
    // The dither draws do not depend on the harmonics, so the click bursts
    // drawn after them stay the same whatever the wheels' tone.
    struct Case {
        const char* name;
        void (*configure)(BuiltToneGenerator&);
    } cases[] = {
        { "default", [](BuiltToneGenerator&) {} },
        { "a silent wheel", [](BuiltToneGenerator& t) { t.set("osc.harmonic.w40.f1", "-1"); } },
        { "model 1", [](BuiltToneGenerator& t) { setToneGeneratorModel(t.tg, 1); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        buildDraws = 0;
        // Has to be in place before the next line, since the fixture builds in its constructor. It
        // is taken out straight after, so that only draws made by the build are counted.
        setRandomSource(countingDraw);
        BuiltToneGenerator b(c.configure);
        setRandomSource(nullptr);
        long samples = 0;
        for (int w = 1; w <= numWheels; ++w)
            samples += static_cast<long>(b.tg->oscillators[w].length);
        // Wheels without a buffer have length 0 and add nothing, so the same equation holds for
        // model 1, whose wheels above 82 stay empty.
        EXPECT_EQ(buildDraws, samples);  // cosine envelopes draw nothing
    }
}

// A wheel without a buffer must have both a null wave and length 0, so that the two always agree.
// Wheels 1 to 82 are built as in the other models.
TEST(ToneGeneratorBuild, ModelOneLeavesTopWheelsWithoutBuffers)
{
    BuiltToneGenerator b([](BuiltToneGenerator& t) { setToneGeneratorModel(t.tg, 1); });
    for (int w = 1; w <= numWheels; ++w) {
        SCOPED_TRACE(w);
        const oscillator& o = b.tg->oscillators[w];
        EXPECT_EQ(o.wave == nullptr, w > 82);
        EXPECT_EQ(o.length == 0, w > 82);
        EXPECT_EQ(o.activeIndex, -1);
    }
    // Model 1 starts at wheel 1: in equal temperament it sounds tuning / 8.
    EXPECT_NEAR(b.tg->oscillators[1].frequency, 55.0, 1e-9);
}

TEST(ToneGeneratorBuild, KeyContributionsWithoutCrosstalk)
{
    // A key's nine wheels lie at fixed distances: key 24 on bus 4 uses wheel 24 + 32 = 56. Wheels
    // past the top fold down by octaves: for key 60 the same bus would need wheel 92 and gets 80,
    // and bus 8 goes from 109 over 97 to 85. Key 128 shows that the pedals do not fold up, as it
    // keeps wheel 1.
    BuiltToneGenerator b(withoutCrosstalk);
    struct Case {
        int key;
        std::vector<Contribution> expected;
    } cases[] = {
        { 24, { { 25, 0 }, { 37, 2 }, { 44, 1 }, { 49, 3 }, { 56, 4 }, { 61, 5 }, { 65, 6 }, { 68, 7 }, { 73, 8 } } },
        { 88, { { 25, 9 }, { 37, 11 }, { 44, 10 }, { 49, 12 }, { 56, 13 }, { 61, 14 }, { 65, 15 }, { 68, 16 }, { 73, 17 } } },
        // Key 0 folds its 16' up an octave onto the 8' wheel.
        { 0, { { 13, 0 }, { 13, 2 }, { 20, 1 }, { 25, 3 }, { 32, 4 }, { 37, 5 }, { 41, 6 }, { 44, 7 }, { 49, 8 } } },
        { 60, { { 61, 0 }, { 73, 2 }, { 80, 1 }, { 80, 4 }, { 80, 7 }, { 85, 3 }, { 85, 5 }, { 85, 8 }, { 89, 6 } } },
        { 128, { { 1, 18 }, { 13, 20 }, { 20, 19 }, { 25, 21 }, { 32, 22 }, { 37, 23 }, { 41, 24 }, { 44, 25 }, { 49, 26 } } },
        { 61, {} },
        { 127, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(contributionsOf(b.tg, c.key), c.expected);
    }
    for (const ListElement* e = b.tg->contributionLists[24]; e; e = e->next)
        EXPECT_FLOAT_EQ(e->level, 1.0f);
    // The taper of the lowest keys: 16' at -10 dB, 2 2/3' at +7 dB.
    for (const ListElement* e = b.tg->contributionLists[0]; e; e = e->next) {
        // Only these two buses are checked here. The default level of 1.0 is covered by key 24
        // above.
        if (e->bus == 0) {
            EXPECT_FLOAT_EQ(e->level, static_cast<float>(dBToGain(-10.0)));
        } else if (e->bus == 4) {
            EXPECT_FLOAT_EQ(e->level, static_cast<float>(dBToGain(7.0)));
        }
    }
}

// Looks first at one terminal list, the wheels heard at a terminal, and then at key lists, where
// those leaks have been multiplied out over the key's contacts.
TEST(ToneGeneratorBuild, DefaultCrosstalkGivesLongSortedListsAboveTheFloor)
{
    BuiltToneGenerator b;
    const tonegen_module* t = b.tg;
    // Terminal 1: its own wheel, its compartment partner 49, and strip neighbour 13.
    std::vector<std::pair<int, float>> terminal;
    for (const ListElement* e = t->terminalLists[1]; e; e = e->next)
        terminal.emplace_back(e->wheel, e->level);
    // The lists store floats, so the expected doubles are narrowed the same way to allow exact
    // comparison. The wheel's own level is lowered by the share that its compartment takes.
    const float leak = static_cast<float>(0.0025118815);
    const float own = static_cast<float>(1.0 - 0.0025118815);
    // Wheel 49 is listed twice, once as compartment partner and once as strip neighbour. Terminal
    // lists keep both entries and do not add them up.
    EXPECT_EQ(terminal, (std::vector<std::pair<int, float>> { { 1, own }, { 49, leak }, { 13, leak }, { 49, leak } }));

    for (int key : { 0, 24, 60, 64, 124, 128, 159 }) {
        SCOPED_TRACE(key);
        int count = 0;
        const ListElement* prev = nullptr;
        for (const ListElement* e = t->contributionLists[key]; e; e = e->next, ++count) {
            // Weaker contributions are left out of the list, which bounds how much has to be mixed
            // for a key.
            EXPECT_GE(e->level, 0.0000158f);
            if (prev) {
                // The order is strict, so a wheel and bus pair that occurs twice fails as well:
                // leaks arriving by several paths must have been summed into one entry.
                EXPECT_TRUE(prev->wheel < e->wheel || (prev->wheel == e->wheel && prev->bus < e->bus));
            }
            prev = e;
        }
        EXPECT_GT(count, 9);
    }
    // Wiring leakage only reaches the buses of the key's own manual.
    for (const ListElement* e = t->contributionLists[24]; e; e = e->next)
        EXPECT_LT(e->bus, 9);
    for (const ListElement* e = t->contributionLists[128]; e; e = e->next)
        EXPECT_GE(e->bus, 18);
}

TEST(ToneGeneratorBuild, TerminalLeakageFromTransformersAndStripNeighbours)
{
    // With compartment crosstalk off, a terminal's own wheel stays at 1.0. Neither transformer nor
    // strip leakage is taken from it. The differing levels 0.01 and 0.02 show which path an entry
    // came by.
    BuiltToneGenerator b([](BuiltToneGenerator& t) {
        t.set("osc.compartment-crosstalk", "0");
        t.set("osc.transformer-crosstalk", "0.01");
        t.set("osc.terminalstrip-crosstalk", "0.02");
    });
    struct Case {
        const char* name;
        int terminal;
        std::vector<std::pair<int, float>> expected;
    } cases[] = {
        { "north neighbours, then strip", 66, { { 66, 1.0f }, { 85, 0.01f }, { 90, 0.01f }, { 76, 0.02f }, { 18, 0.02f } } },
        { "first place of a wheel listed twice", 86, { { 86, 1.0f }, { 64, 0.01f }, { 69, 0.01f }, { 50, 0.02f }, { 43, 0.02f } } },
        { "last south entry has one neighbour", 49, { { 49, 1.0f }, { 73, 0.01f }, { 1, 0.02f } } },
        { "first on the strip has one neighbour", 85, { { 85, 1.0f }, { 66, 0.01f }, { 42, 0.02f } } },
        { "below 44 no transformer", 43, { { 43, 1.0f }, { 86, 0.02f }, { 31, 0.02f } } },
        { "not on the strip", 38, { { 38, 1.0f } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int, float>> got;
        for (const ListElement* e = b.tg->terminalLists[c.terminal]; e; e = e->next)
            got.emplace_back(e->wheel, e->level);
        EXPECT_EQ(got, c.expected);
    }
}

TEST(ToneGeneratorBuild, ContributionMinimumRaisesWeakContributions)
{
    // The minimum lifts entries and does not remove them, so some must sit exactly on 0.001. The
    // count at the end makes sure that the case really occurred.
    BuiltToneGenerator b([](BuiltToneGenerator& t) { t.set("osc.contribution-min", "0.001"); });
    int raised = 0;
    for (const ListElement* e = b.tg->contributionLists[30]; e; e = e->next) {
        EXPECT_GE(e->level, 0.001f);
        raised += e->level == 0.001f;
    }
    EXPECT_GT(raised, 0);
}

TEST(ToneGeneratorBuild, ConfiguredTaperKeepsItsListAndGetsNoDefaults)
{
    // One configured contact is enough to hold back the whole default taper for that key: the list
    // has this single entry, not nine with one changed.
    BuiltToneGenerator b([](BuiltToneGenerator& t) {
        withoutCrosstalk(t);
        t.set("osc.taper.k5.b2.t40", "0.5");
    });
    EXPECT_EQ(contributionsOf(b.tg, 5), (std::vector<Contribution> { { 40, 2 } }));
    EXPECT_FLOAT_EQ(b.tg->contributionLists[5]->level, 0.5f);
}

TEST(ToneGeneratorBuild, KeyCompressionTable)
{
    // The index is the number of keys held. One key is not reduced, and entry 0 is 1.0 too, so
    // silence needs no special case.
    BuiltToneGenerator b;
    const struct {
        int keys;
        float gain;
    } cases[] = { { 0, 1.0f }, { 1, 1.0f }, { 2, 0.875f }, { 4, 0.75f }, { 9, 0.5625f }, { 10, 0.5624f },
                  { 11, 0.5623f }, { 127, 0.3548f } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        EXPECT_NEAR(b.tg->keyCompression[c.keys], c.gain, 2e-4);
    }
    // The tolerance above is wider than the step of 0.0001 between 9 and 10 keys, so the order of
    // the entries is checked on its own: more keys never give more gain.
    for (int k = 1; k < keyCompressionEntries; ++k)
        EXPECT_LE(b.tg->keyCompression[k], b.tg->keyCompression[k - 1]) << k;
}

TEST(ToneGeneratorBuild, StartStateAfterTheBuild)
{
    BuiltToneGenerator b;
    const tonegen_module* t = b.tg;
    // Nine buses each for upper, lower and pedal. Values are drawbar settings in eighths: 0.875 is
    // setting 7 and 1.0 is setting 8.
    const float expected[numBuses] = { 0.875f, 0.875f, 1.0f, 0, 0, 0, 0, 0, 0, 0.875f, 1.0f, 0.875f, 0, 0,
                                       0, 0, 0, 0, 0.875f, 0, 1.0f, 0, 0, 0, 0, 0, 0 };
    for (int bus = 0; bus < numBuses; ++bus)
        EXPECT_FLOAT_EQ(t->busLevels[bus], expected[bus]) << bus;
    for (int bus = 0; bus < numBuses; ++bus)
        for (int s = 0; s < numDrawbarSettings; ++s)
            ASSERT_FLOAT_EQ(t->drawbarGains[bus][s], s / 8.0f);
    EXPECT_EQ(t->percussionEnabled, 0);
    EXPECT_EQ(t->percussionBus, 4);
    EXPECT_EQ(t->percussionFast, 1);
    EXPECT_EQ(t->percussionSoft, 0);
    // With percussion at normal volume the start level equals percussionGain, and the swell factor
    // and decay come from the tables for the fast, normal setting.
    EXPECT_FLOAT_EQ(t->percussionStartLevel, 11.0f);
    EXPECT_FLOAT_EQ(t->percussionSwellFactor, 0.60512f);
    EXPECT_FLOAT_EQ(t->percussionDecay, 0.9995f);
    EXPECT_EQ(t->routing & routePercussion, 0u);
    EXPECT_EQ(t->clickMinLength, 17);
    EXPECT_EQ(t->clickMaxLength, 88);
    EXPECT_FLOAT_EQ(t->swellSmoothing, static_cast<float>(156.825 / 48000.0));
    EXPECT_EQ(t->controls, b.modules.controls);
}

TEST(ToneGeneratorBuild, ClickLengthsFollowTheSampleRate)
{
    // A null configure becomes an empty std::function, which the fixture skips, so only the sample
    // rate differs from the default build.
    BuiltToneGenerator at44(nullptr, 44100.0);
    EXPECT_EQ(at44.tg->clickMinLength, 16);
    EXPECT_EQ(at44.tg->clickMaxLength, 80);
    BuiltToneGenerator at96(nullptr, 96000.0);
    EXPECT_EQ(at96.tg->clickMinLength, 34);
    EXPECT_EQ(at96.tg->clickMaxLength, 128);  // 175 limited to one fragment
    // The limit on buffer length grows with the rate: 4096 samples at 48 kHz become 8192 at 96
    // kHz.
    for (int w = 1; w <= numWheels; ++w)
        ASSERT_LE(at96.tg->oscillators[w].length, 8192u);
}

TEST(ToneGeneratorBuild, RegistersEveryControllerFunctionOnTheRecord)
{
    BuiltToneGenerator b;
    const char* names[] = { "swellpedal1", "swellpedal2", "upper.drawbar16", "upper.drawbar1", "lower.drawbar513",
                            "pedal.drawbar1", "percussion.enable", "percussion.decay", "percussion.harmonic",
                            "percussion.volume" };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The entry must carry this generator as its module, since that is the pointer handed to
        // the handler when a controller arrives.
        const control_function_entry& e = b.modules.controls->functions[getCCFunctionId(name)];
        EXPECT_TRUE(hasHandler(e));
        EXPECT_EQ(e.module, b.tg);
    }
    // Each drawbar name reaches its own bus.
    for (int bus = 0; bus < numBuses; ++bus) {
        SCOPED_TRACE(bus);
        // Relies on the first function numbers being the drawbars in bus order. The scale is
        // reversed, so 127 is a drawbar pushed in. Two values are sent because many buses already
        // start at 0, where 127 alone would prove nothing.
        callMIDIControlFunction(b.modules.controls, getCCFunctionName(bus), 64);
        EXPECT_FLOAT_EQ(b.tg->busLevels[bus], 0.5f);
        callMIDIControlFunction(b.modules.controls, getCCFunctionName(bus), 127);
        EXPECT_FLOAT_EQ(b.tg->busLevels[bus], 0.0f);
    }
}
