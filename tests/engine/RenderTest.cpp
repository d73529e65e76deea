#include "RenderFixture.h"

#include "engine/randomDraw.h"
#include "engine/vectorLanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct KeyOp {
    bool press;
    int key;
};

std::vector<uint16_t> queuedWords(const tonegen_module* t)
{
    std::vector<uint16_t> words;
    for (const uint16_t* p = t->keyQueueRead; p != t->keyQueueWrite;) {
        words.push_back(*p);
        if (++p == t->keyQueueEnd)
            p = t->keyQueue;
    }
    return words;
}

void apply(tonegen_module* t, const KeyOp& op)
{
    if (op.press)
        oscKeyOn(t, static_cast<unsigned char>(op.key));
    else
        oscKeyOff(t, static_cast<unsigned char>(op.key));
}

constexpr int key24Wheel = 37;  // the 8' wheel of upper key 24 (and lower key 88)

} // namespace

TEST(KeyEvents, WordsAndCountsQueued)
{
    struct Case {
        const char* name;
        std::vector<KeyOp> ops;
        std::vector<uint16_t> words;
        int keysDown, upperKeysDown;
    } cases[] = {
        { "upper press", { { true, 5 } }, { 0x1005 }, 1, 1 },
        { "lower press", { { true, 70 } }, { 0x1046 }, 1, 0 },
        { "pedal press", { { true, 159 } }, { 0x109f }, 1, 0 },
        { "keys 160 and above are ignored", { { true, 160 }, { true, 255 }, { false, 200 } }, {}, 0, 0 },
        { "release of a key not held is ignored", { { false, 5 } }, {}, 0, 0 },
        { "press then release", { { true, 5 }, { false, 5 } }, { 0x1005, 0x0005 }, 0, 0 },
        { "second release ignored", { { true, 5 }, { false, 5 }, { false, 5 } }, { 0x1005, 0x0005 }, 0, 0 },
        { "press of a held key strikes again", { { true, 5 }, { true, 5 } }, { 0x1005, 0x0005, 0x1005 }, 1, 1 },
        { "silent keys count as held", { { true, 61 }, { true, 127 } }, { 0x103d, 0x107f }, 2, 1 },
        { "63 is upper, 64 is lower", { { true, 63 }, { true, 64 } }, { 0x103f, 0x1040 }, 2, 1 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltToneGenerator b;
        for (const KeyOp& op : c.ops)
            apply(b.tg, op);
        EXPECT_EQ(queuedWords(b.tg), c.words);
        EXPECT_EQ(b.tg->keysDown, c.keysDown);
        EXPECT_EQ(b.tg->upperKeysDown, c.upperKeysDown);
        EXPECT_EQ(b.tg->keyQueueDropped, 0u);
    }
}

TEST(KeyEvents, DrainAppliesEveryWordToTheWheelMixes)
{
    BuiltToneGenerator b(withoutCrosstalk);
    tonegen_module* t = b.tg;
    oscKeyOn(t, 24);
    oscKeyOn(t, 88);  // the lower twin plays the same wheels
    renderFragment(t);
    EXPECT_EQ(t->keyQueueRead, t->keyQueueWrite);
    const oscillator_mix& m = t->mixes[key24Wheel];
    EXPECT_EQ(m.refCount, 2);
    EXPECT_EQ(m.busCount[2], 1);   // upper 8'
    EXPECT_EQ(m.busCount[11], 1);  // lower 8'
    EXPECT_FLOAT_EQ(m.busLevel[2], 1.0f);
    EXPECT_GE(t->oscillators[key24Wheel].activeIndex, 0);
    EXPECT_EQ(t->oscillators[key24Wheel].flags, 0);

    oscKeyOff(t, 24);
    renderFragment(t);
    EXPECT_EQ(m.refCount, 1);
    EXPECT_EQ(m.busCount[2], 0);
    EXPECT_EQ(m.busCount[11], 1);
    EXPECT_GE(t->oscillators[key24Wheel].activeIndex, 0);
}

// The ring holds 1023 unread words and keeps room for a release of every
// key: once it is that full a press is refused and counted (the key stays
// up), while every release still goes in. No unread word is written over.
TEST(KeyRing, FullRingRefusesPressesAndKeepsRoomForEveryRelease)
{
    BuiltToneGenerator b(withoutCrosstalk);
    tonegen_module* t = b.tg;
    upperEightFootOnly(b);
    for (int k = 0; k <= 60; ++k)
        oscKeyOn(t, static_cast<unsigned char>(k));
    // Each strike again queues a release and a press, until a press finds
    // only the room the releases need.
    int strikes = 0;
    while (t->keyQueueDropped == 0 && strikes < 1000) {
        oscKeyOn(t, 24);
        ++strikes;
    }
    EXPECT_EQ(strikes, 402);
    EXPECT_EQ(t->keyDown[24], 0) << "its release went in, its press was refused";
    EXPECT_EQ(t->keysDown, 60);
    EXPECT_EQ(queuedWords(t).size(), 1023u - numKeys + 1);
    oscKeyOn(t, 100);
    EXPECT_EQ(t->keyQueueDropped, 2u);
    EXPECT_EQ(t->keyDown[100], 0);

    for (int k = 0; k <= 60; ++k)
        oscKeyOff(t, static_cast<unsigned char>(k));
    EXPECT_EQ(t->keyQueueDropped, 2u) << "no release is refused";
    EXPECT_EQ(t->keysDown, 0);
    const std::vector<uint16_t> words = queuedWords(t);
    ASSERT_EQ(words.size(), 1023u - numKeys + 1 + 60);
    EXPECT_EQ(words.front(), 0x1000);
    EXPECT_EQ(words.back(), 60);

    // Every unread word is applied: the organ falls silent.
    const std::vector<float> sound = renderFragments(t, 3);
    EXPECT_EQ(t->keyQueueRead, t->keyQueueWrite);
    EXPECT_EQ(t->activeCount, 0);
    EXPECT_EQ(peakOf(sound, fragmentFrames), 0.0f);

    // The writer wraps to the start of the ring; the key sounds until released.
    for (int i = 0; i < 60; ++i)
        oscKeyOn(t, 24);
    EXPECT_LT(t->keyQueueWrite, t->keyQueueRead);
    EXPECT_GT(peakOf(renderFragments(t, 3), 2 * fragmentFrames), 0.01f);
    oscKeyOff(t, 24);
    EXPECT_EQ(peakOf(renderFragments(t, 2), fragmentFrames), 0.0f);
}

TEST(KeyEvents, PressAndReleaseInOneDrainRenderSilence)
{
    BuiltToneGenerator b;
    tonegen_module* t = b.tg;
    EXPECT_EQ(peakOf(renderFragments(t, 2)), 0.0f);  // nothing sounding is exactly silent
    for (int key : { 24, 88, 130, 0, 60 }) {
        SCOPED_TRACE(key);
        oscKeyOn(t, static_cast<unsigned char>(key));
        oscKeyOff(t, static_cast<unsigned char>(key));
        const Fragment f = renderFragment(t);
        for (float s : f)
            ASSERT_EQ(s, 0.0f);
        EXPECT_EQ(t->activeCount, 0);
        for (int w = 1; w <= numWheels; ++w)
            ASSERT_EQ(t->oscillators[w].activeIndex, -1) << w;
    }
}

// A release plays one fragment of release ramp from the sounding gain along
// the release envelope (never the attack one); the next fragment is silent.
TEST(KeyEvents, ReleasedWheelRampsOnceThenLeaves)
{
    const struct {
        const char* name;
        int attackModel, releaseModel;
        float lastFactor;  // gain left at the ramp's last sample, key-click gain 0.2
    } cases[] = {
        { "cosine release", 2, 1, 0.8f },
        { "linear release", 1, 2, 1.0f - 0.2f * 127.0f / 128.0f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltToneGenerator b(withoutCrosstalk);
        tonegen_module* t = b.tg;
        setEnvAttackModel(t, c.attackModel);
        setEnvReleaseModel(t, c.releaseModel);
        recomputeEnvelopes(t);
        upperEightFootOnly(b);
        oscKeyOn(t, 24);
        const std::vector<float> held = renderFragments(t, 40);
        EXPECT_FLOAT_EQ(t->mixes[key24Wheel].dryLevel, 1.0f);

        oscKeyOff(t, 24);
        const Fragment ramp = renderFragment(t);
        const oscillator& o = t->oscillators[key24Wheel];
        EXPECT_EQ(o.activeIndex, -1);
        EXPECT_EQ(t->activeCount, 0);
        const size_t last = (o.position + o.length - 1) % o.length;
        const size_t first = (o.position + o.length - fragmentFrames) % o.length;
        const float gain = t->compressionCurrent * t->swellCurrent;
        EXPECT_NEAR(ramp[0], o.wave[first] * gain, 1e-6);
        EXPECT_NEAR(ramp[fragmentFrames - 1], c.lastFactor * o.wave[last] * gain, 1e-6);
        EXPECT_LE(peakOf(ramp), peakOf(held, held.size() - fragmentFrames) * 1.0001f);

        EXPECT_EQ(peakOf(renderFragment(t)), 0.0f);
    }
}

// Striking a held key again queues a release and a press: a wheel only this
// key uses ramps up from zero again; a wheel another held key also uses
// ramps between equal gains and goes on sounding.
TEST(KeyEvents, StrikingAHeldKeyAgain)
{
    struct Case {
        const char* name;
        bool twinHeld;
    } cases[] = { { "alone: audible re-attack", false }, { "lower twin held: no dip", true } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltToneGenerator b(withoutCrosstalk);
        tonegen_module* t = b.tg;
        upperEightFootOnly(b);
        setManual(b, 1, { 0, 0, 8, 0, 0, 0, 0, 0, 0 });
        oscKeyOn(t, 24);
        if (c.twinHeld)
            oscKeyOn(t, 88);
        const std::vector<float> before = renderFragments(t, 40);
        const int slot = t->oscillators[key24Wheel].activeIndex;
        const float settledPeak = peakOf(before, before.size() - fragmentFrames);

        oscKeyOn(t, 24);
        const Fragment again = renderFragment(t);
        EXPECT_EQ(t->oscillators[key24Wheel].activeIndex, slot);
        if (c.twinHeld) {
            EXPECT_NEAR(peakOf(again), settledPeak, settledPeak * 0.02f);
            EXPECT_NE(again[0], 0.0f);
        } else {
            EXPECT_EQ(again[0], 0.0f);  // the attack starts from nothing
            EXPECT_LT(peakOf(again), settledPeak * t->keyclickGain * 1.01f);
            // The next fragment is at the full level again.
            EXPECT_NEAR(peakOf(renderFragment(t)), settledPeak, settledPeak * 0.02f);
        }
    }
}

TEST(Render, SettledTone)
{
    for (double rate : { 48000.0, 44100.0 }) {
        SCOPED_TRACE(rate);
        BuiltToneGenerator b(withoutCrosstalk, rate);
        tonegen_module* t = b.tg;
        upperEightFootOnly(b);
        oscKeyOn(t, 24);
        renderFragments(t, 40);  // the swell gain settles from 1.0 to 0.07
        const std::vector<float> tone = renderFragments(t, static_cast<int>(rate) / fragmentFrames);
        // gear60 wheel 37: 16 teeth at 20 revolutions a second through 85:104.
        EXPECT_NEAR(fundamentalHz(tone, rate), 16.0 * 20.0 * 85.0 / 104.0, 0.01);
        EXPECT_NEAR(fundamentalHz(tone, rate), 261.54, 0.005);
        EXPECT_NEAR(peakOf(tone), 0.070f, 0.0002f);
    }
}

TEST(Render, CompressionGainFollowsTheKeysHeld)
{
    const struct {
        int keys, entry;
    } cases[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 10, 10 }, { 11, 11 }, { 140, 127 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        BuiltToneGenerator b;
        tonegen_module* t = b.tg;
        for (int k = 0; k < c.keys; ++k)
            oscKeyOn(t, static_cast<unsigned char>(k));
        const Fragment f = renderFragment(t);
        EXPECT_FLOAT_EQ(t->compressionCurrent, t->keyCompression[c.entry]);
        for (float s : f)
            ASSERT_TRUE(std::isfinite(s));
    }
}

TEST(Render, WaveReadingWrapsAtTheEndOfTheBuffer)
{
    const struct {
        const char* name;
        size_t fromEnd, newPosition;
    } cases[] = { { "ten samples from the end", 10, 118 }, { "at the end", 0, 128 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltToneGenerator b(withoutCrosstalk);
        tonegen_module* t = b.tg;
        upperEightFootOnly(b);
        oscKeyOn(t, 24);
        renderFragments(t, 40);
        oscillator& o = t->oscillators[key24Wheel];
        const size_t length = o.length;
        o.position = length - c.fromEnd;
        t->swellSmoothing = 0.0f;  // hold the swell gain still
        const float gain = t->swellCurrent;
        const Fragment f = renderFragment(t);
        EXPECT_EQ(o.position, c.newPosition);
        for (size_t j = 0; j < fragmentFrames; ++j) {
            const size_t from = j < c.fromEnd ? length - c.fromEnd + j : j - c.fromEnd;
            ASSERT_FLOAT_EQ(f[j], o.wave[from] * gain) << j;
        }
    }
}

// A drawbar or routing change reaches a wheel that no key changed one
// fragment later, as a step.
TEST(Render, DrawbarChangeActsOneFragmentLaterWithoutRamp)
{
    BuiltToneGenerator b(withoutCrosstalk);
    tonegen_module* t = b.tg;
    upperEightFootOnly(b);
    oscKeyOn(t, 24);
    renderFragments(t, 40);
    t->swellSmoothing = 0.0f;
    const float gain = t->swellCurrent;
    const oscillator& o = t->oscillators[key24Wheel];

    setDrawbar2(t, 64);  // 8' to setting 4: half level
    const size_t start = o.position;
    const Fragment unchanged = renderFragment(t);
    const Fragment halved = renderFragment(t);
    for (size_t j = 0; j < fragmentFrames; ++j) {
        ASSERT_FLOAT_EQ(unchanged[j], o.wave[(start + j) % o.length] * gain) << j;
        ASSERT_FLOAT_EQ(halved[j], 0.5f * o.wave[(start + fragmentFrames + j) % o.length] * gain) << j;
    }
}

// Model 1 builds waves only up to wheel 82 while keys still name wheels up to
// 91: those contribute nothing and never enter the active list.
TEST(Render, WheelsWithoutWaveSoundNothing)
{
    BuiltToneGenerator b([](BuiltToneGenerator& g) { setToneGeneratorModel(g.tg, 1); });
    tonegen_module* t = b.tg;
    setManual(b, 0, { 8, 8, 8, 8, 8, 8, 8, 8, 8 });
    ASSERT_EQ(t->oscillators[85].wave, nullptr);
    oscKeyOn(t, 60);  // plays wheels 61, 73, 80, 85 and 89
    const std::vector<float> sound = renderFragments(t, 4);
    for (int w : { 83, 85, 89, 91 }) {
        SCOPED_TRACE(w);
        EXPECT_EQ(t->oscillators[w].activeIndex, -1);
        EXPECT_EQ(t->mixes[w].refCount, 0);
    }
    for (int w : { 61, 73, 80 })
        EXPECT_GE(t->oscillators[w].activeIndex, 0) << w;
    for (float s : sound)
        ASSERT_TRUE(std::isfinite(s));
    EXPECT_GT(peakOf(sound, 3 * fragmentFrames), 0.01f);
    oscKeyOff(t, 60);
    renderFragments(t, 2);
    EXPECT_EQ(t->activeCount, 0);
}

// Routing a manual to the scanner while a chord sounds moves its wheels from
// the dry to the vibrato-bound signal at the next fragment, as a step; a
// manual not routed stays dry.
TEST(Render, RoutingMovesAManualToTheScannerOneFragmentLater)
{
    const struct {
        const char* name;
        uint32_t route;
        int keyOffset;  // 0 upper keys, 64 their lower twins
        bool moves;
    } cases[] = {
        { "upper manual to the scanner", routeUpperVibrato, 0, true },
        { "lower manual to the scanner", routeLowerVibrato, 64, true },
        { "lower routed, upper played", routeLowerVibrato, 0, false },
    };
    const int chord[] = { 24, 28, 31 };
    const int chordWheels[] = { 37, 41, 44 };  // their 8' wheels
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltToneGenerator b(withoutCrosstalk);
        tonegen_module* t = b.tg;
        upperEightFootOnly(b);
        setManual(b, 1, { 0, 0, 8, 0, 0, 0, 0, 0, 0 });
        for (int k : chord)
            oscKeyOn(t, static_cast<unsigned char>(k + c.keyOffset));
        renderFragments(t, 40);
        t->swellSmoothing = 0.0f;
        const float gain = t->compressionCurrent * t->swellCurrent;

        (c.route == routeUpperVibrato ? setVibratoUpper : setVibratoLower)(t, 1);
        const Fragment stillDry = renderFragment(t);
        for (size_t j = 0; j < fragmentFrames; ++j) {
            ASSERT_EQ(t->vibratoInput[j], 0.0f) << j;
            ASSERT_FLOAT_EQ(stillDry[j], t->dryBuffer[j] * gain) << j;
        }

        size_t positions[3];
        for (int i = 0; i < 3; ++i)
            positions[i] = t->oscillators[chordWheels[i]].position;
        const Fragment moved = renderFragment(t);
        const float* carrier = c.moves ? t->vibratoInput : t->dryBuffer;
        const float* empty = c.moves ? t->dryBuffer : t->vibratoInput;
        for (size_t j = 0; j < fragmentFrames; ++j) {
            float chordSample = 0.0f;
            for (int i = 0; i < 3; ++i) {
                const oscillator& o = t->oscillators[chordWheels[i]];
                chordSample += o.wave[(positions[i] + j) % o.length];
            }
            ASSERT_NEAR(carrier[j], chordSample, 1e-6) << j;
            ASSERT_EQ(empty[j], 0.0f) << j;
            const float expected = c.moves ? t->vibratoOutput[j] : t->dryBuffer[j];
            ASSERT_FLOAT_EQ(moved[j], expected * gain) << j;
        }
        EXPECT_GT(peakOf(moved), 0.05f);
    }
}

// The scanner runs only for fragments that start with a manual routed to
// it; otherwise its sweep stands still.
TEST(Render, ScannerRunsOnlyWhileAManualGoesThroughIt)
{
    BuiltToneGenerator b;
    tonegen_module* t = b.tg;
    const uint32_t increment = t->scanner.phaseIncrement;
    ASSERT_GT(increment, 0u);
    const struct {
        const char* name;
        int routing;
        uint32_t advance;
    } cases[] = {
        { "none", 0, 0 }, { "upper", 2, fragmentFrames * increment }, { "lower", 1, fragmentFrames * increment },
        { "both", 3, fragmentFrames * increment }, { "none again", 0, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setVibratoUpper(t, c.routing & 2);
        setVibratoLower(t, c.routing & 1);
        const uint32_t before = t->scanner.phase;
        renderFragment(t);
        EXPECT_EQ(t->scanner.phase, (before + c.advance) & 0x7FFFFFFu);
        EXPECT_EQ(t->routingInUse & 3u, static_cast<uint32_t>(c.routing));
    }
}

namespace {

uint32_t scriptedState;
int scriptedRandom()
{
    scriptedState = scriptedState * 1103515245u + 12345u;
    return static_cast<int>(scriptedState >> 1);
}

// A generator built from the same random draws as every other one.
struct ScriptedToneGenerator {
    static BuiltToneGenerator* build()
    {
        scriptedState = 7;
        setRandomSource(scriptedRandom);
        auto* b = new BuiltToneGenerator;
        setRandomSource(nullptr);
        initVibrato(b->tg, b->modules.controls);
        return b;
    }
    std::unique_ptr<BuiltToneGenerator> b { build() };
};

} // namespace

// The sums run four samples at a time, or eight where the processor has
// AVX2; both must give the same samples in every signal, through key
// clicks, releases, wave wraps, the scanner and the percussion.
TEST(Render, FourAndEightLaneSumsAgree)
{
    if (!processorHasWideLanes())
        GTEST_SKIP() << "no wide vectors on this processor";
    ScriptedToneGenerator four, eight;
    for (ScriptedToneGenerator* g : { &four, &eight }) {
        setVibratoUpper(g->b->tg, 1);
        setPercEnableFromMIDI(g->b->tg, 127);
    }
    const int chord[] = { 24, 28, 31, 40, 64 + 12, 128 + 5 };
    float peak = 0.0f;
    for (int f = 0; f < 60; ++f) {
        SCOPED_TRACE(f);
        for (ScriptedToneGenerator* g : { &four, &eight }) {
            const int key = chord[f % 6];
            if (f % 12 < 6)
                oscKeyOn(g->b->tg, static_cast<unsigned char>(key));
            else
                oscKeyOff(g->b->tg, static_cast<unsigned char>(key));
        }
        wideLanes = false;
        const Fragment a = renderFragment(four.b->tg);
        wideLanes = true;
        const Fragment b = renderFragment(eight.b->tg);
        ASSERT_EQ(a, b);
        peak = std::max(peak, peakOf(a));
        const tonegen_module* t4 = four.b->tg;
        const tonegen_module* t8 = eight.b->tg;
        ASSERT_EQ(0, memcmp(t4->dryBuffer, t8->dryBuffer, sizeof t4->dryBuffer));
        ASSERT_EQ(0, memcmp(t4->vibratoInput, t8->vibratoInput, sizeof t4->vibratoInput));
        ASSERT_EQ(0, memcmp(t4->percussionBuffer, t8->percussionBuffer, sizeof t4->percussionBuffer));
    }
    EXPECT_GT(peak, 0.01f);
}
