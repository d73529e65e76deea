#include "RenderFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Upper drawbars all in: the output is the percussion alone, which takes the
// key contributions on its bus whatever that bus's drawbar says.
struct PercussionOnly {
    PercussionOnly()
    {
        setManual(b, 0, { 0, 0, 0, 0, 0, 0, 0, 0, 0 });
        setPercEnableFromMIDI(b.tg, 127);
    }
    BuiltToneGenerator b { withoutCrosstalk };
    tonegen_module* t = b.tg;
};

// Samples for a 60 dB fall, from a straight line fitted to the fragment
// peaks in decibels. The first two fragments hold the key-click attack: the
// step to full level at their boundary comes out of the difference as a spike.
double samplesFor60Db(const std::vector<float>& s)
{
    const int fragments = static_cast<int>(s.size()) / fragmentFrames;
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int f = 2; f < fragments; ++f) {
        const double x = f * fragmentFrames;
        const double y = 20.0 * std::log10(peakOf(s, static_cast<size_t>(x), fragmentFrames));
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double slopeDbPerSample = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return -60.0 / slopeDbPerSample;
}

} // namespace

TEST(PercussionRender, DecaysBySixtyDecibels)
{
    const struct {
        const char* name;
        unsigned char decayValue;
        double samples;
    } cases[] = { { "fast", 127, 13812.0 }, { "slow", 0, 69074.0 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PercussionOnly p;
        setPercDecayFromMIDI(p.t, c.decayValue);
        renderFragments(p.t, 40);  // the swell settles; the envelope waits at its start level
        EXPECT_FLOAT_EQ(p.t->percussionEnvelope, 11.0f);
        oscKeyOn(p.t, 24);
        const std::vector<float> stroke = renderFragments(p.t, static_cast<int>(c.samples) / fragmentFrames);
        EXPECT_NEAR(samplesFor60Db(stroke), c.samples, c.samples * 0.01);
        const float startPeak = peakOf(stroke, 2 * fragmentFrames, fragmentFrames);
        EXPECT_GT(startPeak, 0.01f);
        EXPECT_LT(peakOf(stroke, stroke.size() - fragmentFrames), startPeak * 0.0015f);
    }
}

// Single triggering: a stroke sounds once per legato phrase of the upper
// manual, and the next one only after every upper key was up at the end of
// a fragment.
TEST(PercussionRender, SecondKeyDoesNotStrikeAgain)
{
    PercussionOnly p;
    tonegen_module* t = p.t;
    const double decay = t->percussionDecay;
    renderFragment(t);
    oscKeyOn(t, 24);
    renderFragments(t, 20);
    // Legato to key 36: its wheels sound, the envelope goes on decaying.
    oscKeyOn(t, 36);
    oscKeyOff(t, 24);
    const std::vector<float> legato = renderFragments(t, 3);
    EXPECT_NEAR(t->percussionEnvelope, 11.0 * std::pow(decay, 23.0 * fragmentFrames), 0.01);
    // A lower key neither strikes nor re-arms.
    oscKeyOn(t, 100);
    renderFragment(t);
    EXPECT_NEAR(t->percussionEnvelope, 11.0 * std::pow(decay, 24.0 * fragmentFrames), 0.01);

    oscKeyOff(t, 100);
    oscKeyOff(t, 36);
    renderFragments(t, 2);
    EXPECT_FLOAT_EQ(t->percussionEnvelope, 11.0f);
    oscKeyOn(t, 36);
    const std::vector<float> struck = renderFragments(t, 3);
    // The same key, the same fragment after its press: struck afresh it is
    // louder by the 20 fragments the legato stroke had already decayed.
    const float legatoPeak = peakOf(legato, 2 * fragmentFrames);
    const float struckPeak = peakOf(struck, 2 * fragmentFrames);
    const double expectedRatio = std::pow(decay, -20.0 * fragmentFrames);
    EXPECT_NEAR(struckPeak / legatoPeak, expectedRatio, expectedRatio * 0.05);
}

// Switched on while an upper key is held, the percussion strikes only if its
// envelope was armed at the end of an earlier fragment with no upper key.
TEST(PercussionRender, SwitchedOnWhileAKeyIsHeld)
{
    const struct {
        const char* name;
        bool renderBeforePress;
        bool strikes;
    } cases[] = { { "armed before the key", true, true }, { "key held since the build", false, false } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltToneGenerator b;
        tonegen_module* t = b.tg;
        setManual(b, 0, { 0, 0, 0, 0, 0, 0, 0, 0, 0 });
        if (c.renderBeforePress)
            renderFragment(t);
        oscKeyOn(t, 24);
        renderFragments(t, 3);
        setPercEnableFromMIDI(t, 127);
        const std::vector<float> sound = renderFragments(t, 3);
        if (c.strikes)
            EXPECT_GT(peakOf(sound, fragmentFrames), 0.01f);
        else
            EXPECT_EQ(peakOf(sound), 0.0f);
    }
}

// While percussion is on the whole organ is scaled by the swell factor of
// its volume: 0.60512 at normal volume, 1.0 at soft.
TEST(PercussionRender, SwellFactorScalesTheOrgan)
{
    const struct {
        const char* name;
        bool on;
        unsigned char volume;
        float swell;
    } cases[] = { { "off", false, 0, 0.07f }, { "normal", true, 0, 0.07f * 0.60512f }, { "soft", true, 127, 0.07f } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuiltToneGenerator b;
        setPercVolumeFromMIDI(b.tg, c.volume);
        setPercEnableFromMIDI(b.tg, c.on ? 127 : 0);
        renderFragments(b.tg, 60);
        EXPECT_NEAR(b.tg->swellCurrent, c.swell, c.swell * 1e-4);
    }
}

// The percussion is the negative first difference of its bus's wheel, taken
// across fragment boundaries too; the harmonic switch chooses the bus.
TEST(PercussionRender, NegativeDifferenceOfTheChosenHarmonic)
{
    const struct {
        const char* name;
        unsigned char harmonicValue;
        int wheel;
    } cases[] = { { "third: 2 2/3' bus", 0, 24 + 13 + 19 }, { "second: 4' bus", 127, 24 + 13 + 12 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PercussionOnly p;
        tonegen_module* t = p.t;
        setPercHarmonicFromMIDI(t, c.harmonicValue);
        renderFragment(t);  // arms the envelope
        oscKeyOn(t, 24);
        renderFragments(t, 20);
        // Hold every gain still so the samples follow the wave alone.
        t->swellSmoothing = 0.0f;
        t->percussionDecay = 1.0f;
        const float gain = t->percussionEnvelope * t->swellCurrent;
        ASSERT_GT(gain, 0.1f);
        const oscillator& o = t->oscillators[c.wheel];
        const size_t start = o.position;
        const std::vector<float> s = renderFragments(t, 2);
        for (size_t j = 0; j < s.size(); ++j) {
            const float earlier = o.wave[(start + o.length + j - 1) % o.length];
            const float now = o.wave[(start + j) % o.length];
            ASSERT_NEAR(s[j], (earlier - now) * gain, 1e-6) << j;
        }
    }
}
