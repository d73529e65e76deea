/*
 * Drives the amplifier through its plain function calls and compares samples, measured levels and
 * log text with fixed expectations. The amplifier keeps its state between calls and hands back no
 * object, so the result of a check depends on the init, setter and cleanup calls made before it.
 * The fixture starts its tests from a disabled amplifier with the knobs at 5 and cleans up
 * afterwards, which lets the plain tests assume that nothing is initialised. Audio travels as
 * interleaved stereo, two floats to a frame. The last test adds the equaliser and holds a combined
 * pass against two separate ones.
 */
#include "engine/amp.h"
#include "engine/eq.h"

#include "Capture.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// The logging test relies on these numbers, since its first changes are reported as coming from
// 5.00 and from Bypass.
const amp_config engineStart = { 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 0, false };

// The amplifier as the engine creates it: initialised and disabled.
class Amp : public ::testing::Test {
protected:
    void SetUp() override
    {
        OutputCapture quiet;
        // A failed assertion here makes GoogleTest skip the test body, so no test runs on an
        // amplifier that did not start.
        ASSERT_EQ(amp_init(&engineStart, 48000, 256), 0);
    }
    void TearDown() override
    {
        OutputCapture quiet;
        amp_cleanup();
    }
    // Swallows the log line of the change, so a test that checks the log has to call amp_set_param
    // itself.
    static void set(int id, float value)
    {
        OutputCapture quiet;
        amp_set_param(id, value);
    }
    // Takes the block by value and runs the amplifier in place on that copy, so the caller's input
    // stays intact for comparison. The length must be even, as half of it becomes the frame count.
    static std::vector<float> process(std::vector<float> block)
    {
        amp_process(block.data(), block.data(), static_cast<int>(block.size() / 2));
        return block;
    }
    // Output/input RMS ratio of a steady sine on the left channel.
    static double sineGain(double freqHz, float amplitude)
    {
        const std::vector<float> in = stereoSine(freqHz, 48000.0, amplitude, 24000);
        const std::vector<float> out = process(in);
        return channelAcRms(out, 0, 12000) / channelAcRms(in, 0, 12000);
    }
};

} // namespace

// Uses no fixture because the first half needs an amplifier that has not been initialised.
TEST(AmpLifecycle, InitLogsAndNullRecordFails)
{
    {
        OutputCapture cap;
        EXPECT_EQ(amp_init(nullptr, 48000, 256), -1);
        EXPECT_EQ(cap.out.take(), "");
        EXPECT_EQ(amp_get_param(AMP_PARAM_GAIN), 0.0f);  // still uninitialised
        // Enabling normally logs a line, so the empty capture shows that the setter is ignored
        // before initialisation.
        amp_set_param(AMP_PARAM_ENABLED, 1.0f);
        EXPECT_EQ(cap.out.take(), "");
    }
    // 2.0 and -3.0 lie beyond the 0.95 output limit, so an exact match shows that the limiter is
    // bypassed as well.
    std::vector<float> block = { 0.5f, -0.25f, 2.0f, -3.0f };
    std::vector<float> out(4, 9.0f);
    amp_process(block.data(), out.data(), 2);
    EXPECT_EQ(out, block);

    const struct {
        amp_config config;
        int rate, buffer;
        const char* line;
        float cabinet;
    } cases[] = {
        { engineStart, 48000, 256,
          "[corvanthe] GuitarAmp processor initialized: DISABLED, SR=48000, Buffer=256, Cabinet=Bypass\n", 0 },
        { { 3, 4, 5, 6, 7, 2, true }, 44100, 512,
          "[corvanthe] GuitarAmp processor initialized: ENABLED, SR=44100, Buffer=512, Cabinet=Marshall 1960A "
          "Lead\n",
          2 },
        // A cabinet out of range is limited like the setter does, never read past the table.
        { { 5, 5, 5, 5, 5, 9, false }, 48000, 64,
          "[corvanthe] GuitarAmp processor initialized: DISABLED, SR=48000, Buffer=64, Cabinet=Hiwatt 4x12 "
          "Custom\n",
          4 },
        { { 5, 5, 5, 5, 5, -3, false }, 48000, 64,
          "[corvanthe] GuitarAmp processor initialized: DISABLED, SR=48000, Buffer=64, Cabinet=Bypass\n", 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        OutputCapture cap;
        EXPECT_EQ(amp_init(&c.config, c.rate, c.buffer), 0);
        EXPECT_EQ(cap.out.take(), c.line);
        // The getter reports the limited index: 9 comes back as 4 and -3 as 0, in line with the
        // logged name.
        EXPECT_EQ(amp_get_param(AMP_PARAM_CABINET), c.cabinet);
        EXPECT_EQ(amp_get_param(AMP_PARAM_ENABLED), c.config.enabled ? 1.0f : 0.0f);
        amp_cleanup();
        EXPECT_EQ(cap.out.take(), "[corvanthe] GuitarAmp processor cleanup\n");
        amp_cleanup();  // a second cleanup has nothing to do
        EXPECT_EQ(cap.out.take(), "");
    }
}

TEST_F(Amp, DisabledOrCleanedUpCopiesTheInput)
{
    NoiseSource noise(9);
    std::vector<float> in(512);
    for (float& x : in)
        x = 3.0f * noise.sample();
    EXPECT_EQ(process(in), in);

    std::vector<float> out(in.size());
    amp_process(in.data(), out.data(), 256);
    EXPECT_EQ(out, in);

    set(AMP_PARAM_ENABLED, 1.0f);
    // Shows that the same noise is altered once the amplifier is on, which gives the equalities
    // around it their meaning.
    EXPECT_NE(process(in), in);
    {
        OutputCapture quiet;
        amp_cleanup();
    }
    // The amplifier was enabled just before the cleanup, so this copy comes from the missing
    // initialisation and not from the switch.
    EXPECT_EQ(process(in), in);
    EXPECT_EQ(amp_get_param(AMP_PARAM_ENABLED), 0.0f);  // answers 0 once cleaned up
}

TEST_F(Amp, ClipperLevelsWithTheBypassCabinet)
{
    const struct {
        const char* name;
        // Drive is 4 per gain step and the volume factor 0.1 per step. In the first row 0.05 * 20
        // = 1.0 enters the clipper and a factor of 0.5 follows, so the clipper itself yields about
        // 0.533. The negative row yields about -0.511, because the two halves are shaped
        // differently.
        float gain, volume, in, out;
    } cases[] = {
        { "middle settings, positive", 5, 5, 0.05f, 0.26642f },
        { "middle settings, negative", 5, 5, -0.05f, -0.25562f },
        { "gain 0 is silent", 0, 5, 0.5f, 0.0f },
        { "volume 0 is silent", 5, 0, 0.5f, 0.0f },
        { "positive saturation", 10, 10, 100.0f, 0.7232f },
        { "negative saturation", 10, 10, -100.0f, -0.79065f },
    };
    set(AMP_PARAM_ENABLED, 1.0f);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set(AMP_PARAM_GAIN, c.gain);
        set(AMP_PARAM_VOLUME, c.volume);
        // Each sample must hit the level from the first one on, so a filter or a gradual parameter
        // change in this path would break the test.
        const std::vector<float> out = process({ c.in, c.in, c.in, c.in });
        for (float y : out)
            EXPECT_NEAR(y, c.out, 1e-4);
    }
}

TEST_F(Amp, ParametersClampStoreAndLogOnlyChanges)
{
    // Applied in order to the same amplifier.
    const struct {
        int id;
        // Knobs are limited to 0..10 and the cabinet to 0..4. The switch turns on above 0.5, so
        // 0.5 itself leaves it off.
        float value;
        float stored;
        // Changes are judged after limiting: cabinet 9.0 becomes 4, which is already set, so
        // nothing is logged. The old value in a line comes from an earlier step, so moving a row
        // alters the text expected of later ones.
        const char* line;
    } steps[] = {
        { AMP_PARAM_CABINET, 4.7f, 4, "[AMP_DSP] Cabinet changed: Bypass -> Hiwatt 4x12 Custom\n" },
        { AMP_PARAM_CABINET, 9.0f, 4, "" },
        { AMP_PARAM_CABINET, -1.0f, 0, "[AMP_DSP] Cabinet changed: Hiwatt 4x12 Custom -> Bypass\n" },
        { AMP_PARAM_CABINET, 1.0f, 1, "[AMP_DSP] Cabinet changed: Bypass -> VOX AC30 Blue Alnico\n" },
        { AMP_PARAM_GAIN, 5.0f, 5, "" },
        { AMP_PARAM_GAIN, 12.0f, 10, "[AMP_DSP] Gain changed: 5.00 -> 10.00 (drive multiplier: 40.00)\n" },
        { AMP_PARAM_GAIN, -2.0f, 0, "[AMP_DSP] Gain changed: 10.00 -> 0.00 (drive multiplier: 0.00)\n" },
        { AMP_PARAM_BASS, 7.0f, 7, "[AMP_DSP] Bass changed: 5.00 -> 7.00\n" },
        { AMP_PARAM_MID, 2.5f, 2.5f, "[AMP_DSP] Mid changed: 5.00 -> 2.50\n" },
        { AMP_PARAM_TREBLE, 11.0f, 10, "[AMP_DSP] Treble changed: 5.00 -> 10.00\n" },
        { AMP_PARAM_TREBLE, 10.0f, 10, "" },
        { AMP_PARAM_VOLUME, 2.0f, 2, "[AMP_DSP] Volume changed: 5.00 -> 2.00 (output multiplier: 0.20)\n" },
        { AMP_PARAM_ENABLED, 0.5f, 0, "" },
        { AMP_PARAM_ENABLED, 0.51f, 1, "[AMP_DSP] Amp ENABLED\n" },
        { AMP_PARAM_ENABLED, 1.0f, 1, "" },
        { AMP_PARAM_ENABLED, 0.0f, 0, "[AMP_DSP] Amp DISABLED\n" },
        { AMP_PARAM_VOLUME, NAN, 2, "" },  // no setting at all
        { 7, 3.0f, 0, "" },
        { -1, 3.0f, 0, "" },
    };
    OutputCapture cap;
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.id) + " " + std::to_string(s.value));
        amp_set_param(s.id, s.value);
        EXPECT_EQ(cap.out.take(), s.line);
        EXPECT_EQ(amp_get_param(s.id), s.stored);
    }
    // Unknown identifiers touched nothing.
    EXPECT_EQ(amp_get_param(AMP_PARAM_VOLUME), 2.0f);
    EXPECT_EQ(amp_get_param(AMP_PARAM_MID), 2.5f);
}

// Index 5 is the first one past the last cabinet and gets the same fallback name as a negative
// index.
TEST(AmpNames, CabinetNamesWithoutInit)
{
    const struct {
        int index;
        const char* name;
    } cases[] = {
        { 0, "Bypass" }, { 1, "VOX AC30 Blue Alnico" }, { 2, "Marshall 1960A Lead" }, { 3, "Fender Twin Reverb" },
        { 4, "Hiwatt 4x12 Custom" }, { 5, "Unknown" }, { -1, "Unknown" }, { 1000, "Unknown" },
    };
    for (const auto& c : cases)
        EXPECT_STREQ(amp_get_cabinet_name(c.index), c.name) << c.index;
}

TEST_F(Amp, CabinetLowPassAndToneStack)
{
    set(AMP_PARAM_ENABLED, 1.0f);
    set(AMP_PARAM_GAIN, 0.25f);  // drive 1: nearly linear for small signals
    set(AMP_PARAM_VOLUME, 10.0f);
    const float level = 0.01f;

    // The bypass readings are the reference; dividing by them cancels the clipper and the volume
    // and leaves the cabinet's own response.
    const double bypassLow = sineGain(200.0, level), bypassHigh = sineGain(15000.0, level);
    set(AMP_PARAM_CABINET, 1.0f);  // 5000 Hz low-pass, flat tone stack
    const double cab1Low = sineGain(200.0, level), cab1High = sineGain(15000.0, level);
    set(AMP_PARAM_CABINET, 3.0f);  // 7000 Hz
    const double cab3High = sineGain(15000.0, level);

    EXPECT_NEAR(20 * std::log10(cab1Low / bypassLow), 0.0, 0.05);  // flat below the corner
    // -12 dB is about a quarter of the bypass amplitude, asked for at three times the corner
    // frequency.
    EXPECT_LT(20 * std::log10(cab1High / bypassHigh), -12.0);
    EXPECT_GT(cab3High, 1.3 * cab1High);  // a higher corner passes more

    const struct {
        const char* name;
        int id;
        float setting;
        // Limits for the change in dB against the knob at 5, its flat position. Mid at 0 cuts
        // about 10 dB, an amplitude factor near 0.32, hence the window from -10.5 to -9.5.
        double freqHz, minDb, maxDb;
    } tones[] = {
        { "bass up boosts the lows", AMP_PARAM_BASS, 10, 30, 13.5, 15.5 },
        { "bass up leaves the highs", AMP_PARAM_BASS, 10, 4000, -0.3, 0.3 },
        { "mid down cuts 800 Hz", AMP_PARAM_MID, 0, 800, -10.5, -9.5 },
        { "treble down cuts the top", AMP_PARAM_TREBLE, 0, 4000, -15.0, -8.0 },
    };
    for (const auto& t : tones) {
        SCOPED_TRACE(t.name);
        set(AMP_PARAM_CABINET, 3.0f);
        // Measured anew at each row's own frequency, so the cabinet's loss there drops out of the
        // quotient.
        const double flat = sineGain(t.freqHz, level);
        set(t.id, t.setting);
        // The knob returns to 5 after this reading; otherwise its boost or cut would leak into the
        // rows that follow.
        const double shaped = sineGain(t.freqHz, level);
        set(t.id, 5.0f);
        const double db = 20 * std::log10(shaped / flat);
        EXPECT_GE(db, t.minDb);
        EXPECT_LE(db, t.maxDb);
    }
}

TEST_F(Amp, LeftAndRightAreProcessedAlike)
{
    set(AMP_PARAM_ENABLED, 1.0f);
    set(AMP_PARAM_CABINET, 2.0f);
    set(AMP_PARAM_BASS, 8.0f);
    set(AMP_PARAM_TREBLE, 2.0f);
    NoiseSource noise(21);
    std::vector<float> block(2048);
    for (size_t i = 0; i < block.size(); i += 2)
        block[i] = block[i + 1] = 0.3f * noise.sample();
    const std::vector<float> out = process(block);
    for (size_t i = 0; i < out.size(); i += 2) {
        // Exact equality is intended, because equal input through equal arithmetic leaves no
        // rounding difference.
        ASSERT_EQ(out[i], out[i + 1]) << "frame " << i / 2;
        ASSERT_LE(std::fabs(out[i]), 0.95f);
    }
}

TEST_F(Amp, LimitedToNinetyFivePercent)
{
    set(AMP_PARAM_ENABLED, 1.0f);
    set(AMP_PARAM_GAIN, 10.0f);
    set(AMP_PARAM_VOLUME, 10.0f);
    set(AMP_PARAM_CABINET, 4.0f);
    set(AMP_PARAM_BASS, 10.0f);  // +15 dB shelf pushes the clipped signal past the limit
    // +15 dB is a factor of about 5.6, so a clipped level near 0.72 could reach about 4 without
    // the limit.
    const std::vector<float> out = process(stereoSine(60.0, 48000.0, 1.0f, 4800));
    float peak = 0;
    for (float y : out)
        peak = std::max(peak, std::fabs(y));
    // Checks both directions: a higher peak means the limit leaks, a lower one that the signal
    // never reached it.
    EXPECT_FLOAT_EQ(peak, 0.95f);
}

TEST_F(Amp, NanInputDoesNotSilenceTheAmplifier)
{
    set(AMP_PARAM_ENABLED, 1.0f);
    set(AMP_PARAM_CABINET, 1.0f);
    std::vector<float> block(256, 0.1f);
    block[10] = NAN;
    // The output of the faulty block is dropped; the block after it is judged, since a NaN caught
    // in the cabinet's filter state would surface there.
    process(block);
    const std::vector<float> out = process(std::vector<float>(256, 0.1f));
    for (float y : out)
        ASSERT_TRUE(std::isfinite(y));
    // Finite zeros would pass the loop above, so this asks that the constant input still comes
    // through.
    EXPECT_GT(out.back(), 0.0f);
}

// The chain runs the equaliser's sections in the amplifier's pass; every mode
// of the amplifier must give the samples of the two passes one after the
// other, across block sizes and through a fault.
TEST_F(Amp, FollowedByTheEqualiserAsTwoPasses)
{
    const struct {
        const char* name;
        bool enabled;
        int cabinet;
    } cases[] = {
        { "disabled", false, 2 },
        { "without cabinet", true, 0 },
        { "with cabinet", true, 2 },
    };
    NoiseSource noise(7);
    std::vector<float> input(2 * 2000);
    for (float& x : input)
        x = 0.5f * noise.sample();
    input[2 * 900 + 1] = NAN;
    // The sizes add up to 500 frames, so four rounds cover the 2000 frames exactly. The NaN in
    // frame 900 falls inside the block of frames 872 to 999.
    const int blocks[] = { 64, 301, 7, 128 };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Renders the whole input from a fresh start, either with the combined call or with
        // amplifier and equaliser in turn on each block. Both runs need identical settings, so
        // these are made here.
        auto render = [&](bool onePass) {
            OutputCapture quiet;
            amp_init(&engineStart, 48000, 256);  // fresh states for each render
            amp_set_param(AMP_PARAM_ENABLED, c.enabled ? 1.0f : 0.0f);
            amp_set_param(AMP_PARAM_CABINET, static_cast<float>(c.cabinet));
            amp_set_param(AMP_PARAM_GAIN, 7.0f);
            amp_set_param(AMP_PARAM_BASS, 8.0f);
            amp_set_param(AMP_PARAM_TREBLE, 3.0f);
            eq_cleanup();
            eq_init(48000);
            eq_set_low(8.0f);
            eq_set_high(2.0f);
            std::vector<float> out = input;
            // Fetched once, after the equaliser is set up, and used for every block of the
            // combined run.
            stereo_biquad* eq[3];
            EXPECT_TRUE(eq_sections(eq));
            for (size_t at = 0, b = 0; at < out.size() / 2; ++b) {
                const int frames = std::min<int>(blocks[b % 4], static_cast<int>(out.size() / 2 - at));
                float* block = out.data() + 2 * at;
                if (onePass) {
                    amp_process_then(block, block, frames, eq);
                } else {
                    amp_process(block, block, frames);
                    eq_process(block, block, frames);
                }
                at += static_cast<size_t>(frames);
            }
            eq_cleanup();
            return out;
        };
        const std::vector<float> two = render(false);
        const std::vector<float> one = render(true);
        ASSERT_EQ(one.size(), two.size());
        // NaN never equals itself, so samples where both runs hold a NaN are accepted separately.
        for (size_t i = 0; i < one.size(); ++i)
            ASSERT_TRUE(one[i] == two[i] || (std::isnan(one[i]) && std::isnan(two[i]))) << "sample " << i;
        // Two runs stuck at NaN would agree with each other, so this checks that the fault has
        // died out by the end.
        EXPECT_TRUE(std::isfinite(one.back()));
    }
}
