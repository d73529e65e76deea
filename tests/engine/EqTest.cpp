/*
 * Tests the three-band equaliser, whose settings and filter states are module-wide rather than
 * held in an object. The lifecycle tests drive eq_init and eq_cleanup themselves, while the
 * fixture starts flat and initialised and cleans up afterwards. Gains are measured by running
 * interleaved stereo blocks through eq_process, and the log text is compared exactly. Setters take
 * effect only between eq_init and eq_cleanup, so the order of calls matters throughout.
 */
#include "engine/eq.h"

#include "Capture.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// The settings outlive eq_cleanup, so every test starts flat on purpose,
// whichever test ran before it; the equaliser is left uninitialised.
void startFlat()
{
    OutputCapture quiet;
    eq_cleanup();
    // The setters are ignored while uninitialised, so an init has to come first; the cleanup
    // before it makes sure this init is not a no-op.
    eq_init(48000);
    eq_set_low(5.0f);
    eq_set_mid(5.0f);
    eq_set_high(5.0f);
    eq_cleanup();
}

class Eq : public ::testing::Test {
protected:
    void SetUp() override
    {
        startFlat();
        OutputCapture quiet;
        ASSERT_EQ(eq_init(48000), 0);
    }
    void TearDown() override
    {
        OutputCapture quiet;
        eq_cleanup();
    }
    static void reinit()
    {
        // Gives cleared filter states with the settings kept, so two runs can start from the same
        // point.
        OutputCapture quiet;
        eq_cleanup();
        eq_init(48000);
    }
    static void quietly(void (*setter)(float), float value)
    {
        OutputCapture quiet;
        setter(value);
    }
    static std::vector<float> process(std::vector<float> block)
    {
        // Filters in place on the by-value copy, so the caller's vector stays usable as a
        // reference. The count is in frames: 512 floats are 256 frames.
        eq_process(block.data(), block.data(), static_cast<int>(block.size() / 2));
        return block;
    }
    static double sineGain(double freqHz)
    {
        const std::vector<float> in = stereoSine(freqHz, 48000.0, 0.25f, 24000);
        const std::vector<float> out = process(in);
        // Input and output are measured in the same way, so the level of the sine cancels out of
        // the ratio.
        return channelAcRms(out, 0, 12000) / channelAcRms(in, 0, 12000);
    }
};

} // namespace

TEST(EqLifecycle, InitLogsOnceAndSettingsOutliveCleanup)
{
    startFlat();
    OutputCapture cap;
    EXPECT_EQ(eq_init(48000), 0);
    EXPECT_EQ(cap.out.take(), "[EQ_DSP] Filters updated: LOW=0.0dB, MID=0.0dB, HIGH=0.0dB\n"
                              "[Corvanthe] 3-Band EQ initialized: SR=48000 Hz, LOW=5.0, MID=5.0, HIGH=5.0\n");
    EXPECT_EQ(eq_init(44100), 0);  // already initialised: nothing changes
    EXPECT_EQ(cap.out.take(), "");

    // Low and high move 3 dB per step away from 5, so 8 gives (8 - 5) * 3 = 9 dB and 2 gives -9
    // dB, as the later init logs.
    eq_set_low(8.0f);
    eq_set_high(2.0f);
    // Drops the setters' own lines so that the next comparison sees only the cleanup.
    cap.out.take();
    eq_cleanup();
    EXPECT_EQ(cap.out.take(), "[Corvanthe] 3-Band EQ cleanup\n");
    eq_cleanup();
    EXPECT_EQ(cap.out.take(), "");
    EXPECT_EQ(eq_get_low(), 8.0f);
    EXPECT_EQ(eq_get_high(), 2.0f);

    // After a cleanup the new rate is taken up, unlike in the second init above.
    EXPECT_EQ(eq_init(44100), 0);
    EXPECT_EQ(cap.out.take(), "[EQ_DSP] Filters updated: LOW=9.0dB, MID=0.0dB, HIGH=-9.0dB\n"
                              "[Corvanthe] 3-Band EQ initialized: SR=44100 Hz, LOW=8.0, MID=5.0, HIGH=2.0\n");
    eq_cleanup();
}

TEST(EqLifecycle, UninitialisedCopiesAndIgnoresSetters)
{
    OutputCapture cap;
    eq_cleanup();
    const float before = eq_get_mid();
    eq_set_mid(9.0f);
    EXPECT_EQ(eq_get_mid(), before);
    EXPECT_EQ(cap.out.take(), "");

    // 3 and -7 lie outside -1..1 and must come back unchanged, so the bypass may not clip.
    const std::vector<float> in = { 0.5f, -0.5f, 3.0f, -7.0f };
    std::vector<float> out(4, 0.0f);
    eq_process(in.data(), out.data(), 2);
    EXPECT_EQ(out, in);
    EXPECT_EQ(eq_init(0), -1);  // no usable rate
    // Still ignored, because the failed init leaves the equaliser uninitialised.
    eq_set_mid(9.0f);
    EXPECT_EQ(eq_get_mid(), before);
}

TEST_F(Eq, FlatAtTheMiddleSetting)
{
    NoiseSource noise(17);
    std::vector<float> in(9600);
    for (float& x : in)
        x = noise.sample();
    const std::vector<float> out = process(in);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_NEAR(out[i], in[i], 1e-6) << "sample " << i;
}

TEST_F(Eq, BandGains)
{
    // Expected gains follow from the settings: mid moves 2 dB per step, so 0 gives -10 dB and
    // 10^(-10/20) = 0.3162.
    const struct {
        const char* name;
        void (*setter)(float);
        float setting;
        double freqHz;  // 0: settle on a constant input
        double gain, tolerance;
    } cases[] = {
        { "low 8 settles at 10^(9/20) at DC", eq_set_low, 8.0f, 0.0, 2.8184, 1e-3 },
        { "mid 0 is -10 dB at 800 Hz", eq_set_mid, 0.0f, 800.0, 0.3162, 1e-3 },
        { "mid 10 is +10 dB at 800 Hz", eq_set_mid, 10.0f, 800.0, 3.1623, 3e-3 },
        { "high 10 is +15 dB near the top", eq_set_high, 10.0f, 20000.0, 5.62, 0.1 },
        { "low 0 leaves the highs", eq_set_low, 0.0f, 10000.0, 1.0, 5e-3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        quietly(c.setter, c.setting);
        // Clears what the previous case left in the filters, which would otherwise leak into this
        // measurement.
        reinit();
        double gain;
        // A sine of 0 Hz has no swing to measure, so DC uses a constant and reads the last frame's
        // first channel, by when the filters have settled.
        if (c.freqHz == 0.0) {
            const std::vector<float> out = process(std::vector<float>(96000, 0.1f));
            gain = out[out.size() - 2] / 0.1;
        } else {
            gain = sineGain(c.freqHz);
        }
        EXPECT_NEAR(gain, c.gain, c.tolerance);
        // Back to flat, so that the next case has just its own band off the middle.
        quietly(c.setter, 5.0f);
    }
}

TEST_F(Eq, SettersClampAndLogOnlyChanges)
{
    // Applied in order.
    const struct {
        void (*setter)(float);
        float (*getter)();
        float value, stored;
        const char* lines;
    } steps[] = {
        { eq_set_low, eq_get_low, 12.0f, 10.0f,
          "[EQ_DSP] Filters updated: LOW=15.0dB, MID=0.0dB, HIGH=0.0dB\n"
          "[EQ_DSP] LOW changed: 5.0 -> 10.0 (15.0dB)\n" },
        { eq_set_low, eq_get_low, 10.0f, 10.0f, "" },
        { eq_set_low, eq_get_low, -3.0f, 0.0f,
          "[EQ_DSP] Filters updated: LOW=-15.0dB, MID=0.0dB, HIGH=0.0dB\n"
          "[EQ_DSP] LOW changed: 10.0 -> 0.0 (-15.0dB)\n" },
        { eq_set_mid, eq_get_mid, 0.0f, 0.0f,
          "[EQ_DSP] Filters updated: LOW=-15.0dB, MID=-10.0dB, HIGH=0.0dB\n"
          "[EQ_DSP] MID changed: 5.0 -> 0.0 (-10.0dB)\n" },
        { eq_set_high, eq_get_high, 7.5f, 7.5f,
          "[EQ_DSP] Filters updated: LOW=-15.0dB, MID=-10.0dB, HIGH=7.5dB\n"
          "[EQ_DSP] HIGH changed: 5.0 -> 7.5 (7.5dB)\n" },
        { eq_set_high, eq_get_high, NAN, 7.5f, "" },
    };
    OutputCapture cap;
    // Each step starts from the values stored before it: 12 is clamped to 10 and logs 15 dB, so a
    // following 10 is no change and logs nothing. NaN leaves the stored 7.5 alone.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.value);
        s.setter(s.value);
        EXPECT_EQ(cap.out.take(), s.lines);
        EXPECT_EQ(s.getter(), s.stored);
    }
}

TEST_F(Eq, UnchangedSettingLeavesTheFilterStates)
{
    quietly(eq_set_low, 9.0f);
    quietly(eq_set_high, 1.0f);
    NoiseSource noise(4);
    std::vector<float> a(512), b(512);
    for (auto* v : { &a, &b })
        for (float& x : *v)
            x = noise.sample();

    reinit();
    process(a);
    const std::vector<float> straight = process(b);

    reinit();
    // The output is dropped; the block is there to fill the filter states that the next block
    // starts from.
    process(a);
    quietly(eq_set_low, 9.0f);
    quietly(eq_set_high, 1.0f);
    // Exact equality is wanted: a state reset by the repeated settings would change the start of
    // the block.
    EXPECT_EQ(process(b), straight);
}

TEST_F(Eq, ChannelsAreFilteredIndependently)
{
    quietly(eq_set_low, 10.0f);
    quietly(eq_set_mid, 0.0f);
    NoiseSource noise(8);
    std::vector<float> block(4096, 0.0f);
    for (size_t i = 0; i < block.size(); i += 2)
        block[i] = noise.sample();
    const std::vector<float> out = process(block);
    for (size_t i = 1; i < out.size(); i += 2)
        ASSERT_EQ(out[i], 0.0f) << "frame " << i / 2;
    // Shows that the first channel really carried signal, without which the zeros in the second
    // would prove nothing.
    EXPECT_GT(channelAcRms(out, 0, 0), 0.1);
}

TEST_F(Eq, NanInputDoesNotSilenceTheEqualiser)
{
    quietly(eq_set_mid, 7.0f);
    std::vector<float> block(256, 0.2f);
    // Index 33 is odd, so the NaN hits the second channel of frame 16. In a recursive filter it
    // would stay in the state and spoil later samples, hence the check on the following block.
    block[33] = NAN;
    process(block);
    const std::vector<float> out = process(std::vector<float>(256, 0.2f));
    for (float y : out)
        ASSERT_TRUE(std::isfinite(y));
}
