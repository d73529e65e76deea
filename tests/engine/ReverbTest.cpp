/*
 * Checks the reverb by building it with the engine's module factory, running audio through it and
 * changing its levels by controller, configuration key or direct setter. Audio goes in through
 * run() or straight into reverb() in short calls, and the long noise test compares the result with
 * a separate model of the same arithmetic. Delay lines, feedback and smoothing carry over from
 * call to call, so each test builds its own engine to start from silence. For refused settings the
 * tests look at the unchanged levels and at the error text.
 */
#include "engine/cfgParser.h"
#include "engine/modules.h"
#include "engine/reverb.h"
#include "engine/state.h"
#include "engine/controlFunctions.h"

#include "Capture.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// A reverb built by the engine's module factory.
struct ReverbEngine {
    explicit ReverbEngine(double rate = 44100.0)
    {
        // Allocation comes first: buildModules takes the sample rate and works on the modules
        // already in place.
        allocModules(&modules, moduleReverb, nullptr);
        buildModules(&modules, rate);
    }
    ~ReverbEngine() { freeModules(&modules); }
    reverb_module* r() { return modules.reverb; }
    // Runs the input through in chunks of at most 128, as the render callback does.
    std::vector<float> run(const std::vector<float>& in)
    {
        std::vector<float> out(in.size());
        for (size_t at = 0; at < in.size(); at += 128) {
            // The last chunk is whatever is left: 2400 samples make 18 calls of 128 and one of 96.
            const int n = static_cast<int>(std::min<size_t>(128, in.size() - at));
            reverb(r(), in.data() + at, out.data() + at, n);
        }
        return out;
    }
    corvanthe_modules modules {};
};

// The same reverb written with indices instead of walking pointers.
struct ReferenceReverb {
    std::vector<float> line[reverbNumLines];
    size_t pos[reverbNumLines] = {};
    float smoothing = 0, feedback = 0;
    float wet, dry, inputGain;
    // Levels and line lengths are copied once, so build this after the engine's levels are set and
    // before audio runs; later level changes do not reach it. Because the lengths come from the
    // engine, it checks the arithmetic and not the line sizes.
    explicit ReferenceReverb(const reverb_module* r)
        : wet(r->wet), dry(r->dry), inputGain(r->inputGain)
    {
        for (int i = 0; i < reverbNumLines; ++i)
            line[i].assign(static_cast<size_t>(r->lineEnd[i] - r->lineStart[i]), 0.0f);
    }
    // Reads the oldest value and overwrites it in the same slot, so the delay equals the line
    // length: a value stored at sample 0 of a 2196-slot line comes back at sample 2196.
    float exchange(int i, float value)
    {
        const float d = line[i][pos[i]];
        line[i][pos[i]] = value;
        pos[i] = (pos[i] + 1) % line[i].size();
        return d;
    }
    // One sample goes into four parallel combs, whose old values are summed, and then through
    // three lines in series. Each serial stage stores (input + d) * g and hands on d - input, so
    // it passes a signal at once, even while its own line is still empty.
    float sample(float x)
    {
        const float g = 0.70710677f;
        const float u = inputGain * x + feedback;
        float s = 0;
        for (int k = 0; k < 4; ++k) {
            const float d = line[k][pos[k]];
            exchange(k, g * d + u);
            s += d;
        }
        float d = line[4][pos[4]];
        exchange(4, (s + d) * g);
        const float a = d - s;
        d = line[5][pos[5]];
        exchange(5, (a + d) * g);
        const float b = d - a;
        d = line[6][pos[6]];
        exchange(6, (b + d) * g);
        const float c = d - b;
        smoothing = (smoothing + c) * 0.5f;
        // Taken from c before smoothing, and added to the comb input on the next sample.
        feedback = c * -0.015f;
        return x * dry + wet * smoothing;
    }
    // Call this once after each chunk, to match one reverb() call. The tiny offset keeps a
    // decaying state out of the slow denormal range; on a value such as 0.1 it is far below float
    // resolution and changes nothing.
    void endOfCall()
    {
        feedback = static_cast<float>(feedback + 1e-14);
        smoothing = static_cast<float>(smoothing + 1e-14);
    }
};

} // namespace

TEST(ReverbLines, SizedForTheSampleRate)
{
    // The counts are exact because the rows are not plain multiples of each other: 228 slots at
    // 44100 would scale to about 248 at 48000, but 246 is expected.
    const struct {
        double rate;
        long slots[reverbNumLines];
    } cases[] = {
        { 22050.0, { 3000, 2332, 1894, 1098, 1052, 338, 114 } },
        { 44100.0, { 6000, 4664, 3788, 2196, 2104, 676, 228 } },
        { 48000.0, { 6530, 5076, 4122, 2390, 2288, 734, 246 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        ReverbEngine e(c.rate);
        for (int i = 0; i < reverbNumLines; ++i) {
            EXPECT_EQ(e.r()->lineEnd[i] - e.r()->lineStart[i], c.slots[i]) << "line " << i;
            EXPECT_EQ(e.r()->linePosition[i], e.r()->lineStart[i]);
        }
        EXPECT_EQ(e.r()->sampleRate, c.rate);
    }
}

TEST(ReverbSound, ImpulseGivesDryAtOnceAndFirstWetAfterTheShortestComb)
{
    ReverbEngine e(44100.0);
    std::vector<float> in(2400, 0.0f);
    in[0] = 1.0f;
    const std::vector<float> out = e.run(in);

    EXPECT_NEAR(out[0], 0.9f, 1e-7);
    // The later lines are shorter than 2196 slots, but they are fed by the combs, so nothing wet
    // can appear before the shortest comb delivers.
    for (int n = 1; n < 2196; ++n)
        ASSERT_NEAR(out[n], 0.0f, 1e-9) << "sample " << n;
    // With an input gain of 0.1 the comb returns 0.1, the three serial stages turn it into -0.1,
    // smoothing halves that to -0.05, and wet 0.1 leaves -0.005.
    EXPECT_NEAR(out[2196], -0.005f, 1e-7);
}

TEST(ReverbSound, MatchesAnIndexedReferenceOverLongNoise)
{
    // Long enough for every line to wrap many times and for the feedback to act.
    ReverbEngine e(48000.0);
    ReferenceReverb ref(e.r());
    NoiseSource noise(7);
    // This is a little over seven passes through the longest line, which has 6530 slots at this
    // rate.
    std::vector<float> in(48000);
    for (float& x : in)
        x = noise.sample();

    std::vector<float> out(in.size());
    std::vector<float> expected(in.size());
    // Uneven chunk sizes: the lines must carry their positions across calls.
    const int chunks[] = { 128, 1, 77, 128, 64, 3 };
    size_t at = 0;
    for (int k = 0; at < in.size(); ++k) {
        const int n = static_cast<int>(std::min<size_t>(chunks[k % 6], in.size() - at));
        reverb(e.r(), in.data() + at, out.data() + at, n);
        for (int i = 0; i < n; ++i)
            expected[at + i] = ref.sample(in[at + i]);
        ref.endOfCall();
        at += static_cast<size_t>(n);
    }
    // In the level check further down, dry alone would give 0.9 of the input level, so going above
    // that takes wet energy on top.
    for (size_t n = 0; n < in.size(); ++n)
        ASSERT_NEAR(out[n], expected[n], 1e-5) << "sample " << n;
    // The wet tail is really there.
    EXPECT_GT(monoRms(out, 0), 0.9 * monoRms(in, 0));
}

// Mix moves level between wet and dry and keeps their sum; output gain scales both until the sum
// equals the gain. Wet 0.3 and dry 0.5 add up to 0.8, so gain 1.6 doubles them to 0.6 and 1.0.
// Once both are 0 there is no ratio left to scale, and mix and gain are refused.
TEST(ReverbLevels, ControllerAndKeysShareTheSumOfWetAndDry)
{
    struct Step {
        const char* key;    // configuration key, or null for the controller
        const char* value;  // key value
        int controller;     // "reverb.mix" value when key is null
        // Compared for key steps only; a controller step returns nothing to check.
        int claimed;        // what the claimer answers
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
        float wet, dry;
    } cases[] = {
        { "start values", {}, 0.1f, 0.9f },
        { "mix 127", { { nullptr, nullptr, 127, 0 } }, 1.0f, 0.0f },
        { "mix 0", { { nullptr, nullptr, 0, 0 } }, 0.0f, 1.0f },
        { "mix 64", { { nullptr, nullptr, 64, 0 } }, 64.0f / 127.0f, 1.0f - 64.0f / 127.0f },
        { "output gain 2", { { "reverb.outputgain", "2", 0, 1 } }, 0.2f, 1.8f },
        { "key mix 0.25", { { "reverb.mix", "0.25", 0, 1 } }, 0.25f, 0.75f },
        { "key mix 1.5 refused", { { "reverb.mix", "1.5", 0, 0 } }, 0.1f, 0.9f },
        { "wet and dry keys", { { "reverb.wet", "0.3", 0, 1 }, { "reverb.dry", "0.5", 0, 1 } }, 0.3f, 0.5f },
        { "gain after new levels",
          { { "reverb.wet", "0.3", 0, 1 }, { "reverb.dry", "0.5", 0, 1 }, { "reverb.outputgain", "1.6", 0, 1 } },
          0.6f, 1.0f },
        { "negative wet refused", { { "reverb.wet", "-0.5", 0, 0 } }, 0.1f, 0.9f },
        { "negative output gain refused", { { "reverb.outputgain", "-1", 0, 0 } }, 0.1f, 0.9f },
        { "not a number refused", { { "reverb.dry", "loud", 0, 0 } }, 0.1f, 0.9f },
        { "output gain 0 silences", { { "reverb.outputgain", "0", 0, 1 } }, 0.0f, 0.0f },
        { "no mix without a level",
          { { "reverb.outputgain", "0", 0, 1 }, { "reverb.mix", "0.5", 0, 0 }, { nullptr, nullptr, 100, 0 } },
          0.0f, 0.0f },
        { "no gain without a level",
          { { "reverb.wet", "0", 0, 1 }, { "reverb.dry", "0", 0, 1 }, { "reverb.outputgain", "1", 0, 0 } },
          0.0f, 0.0f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbEngine e;
        OutputCapture cap;
        for (const Step& s : c.steps) {
            if (s.key) {
                const configfile_context cfg { "test.cfg", 1, s.key, s.value };
                EXPECT_EQ(reverbConfig(e.r(), &cfg), s.claimed) << s.key << "=" << s.value;
            } else {
                // The controller range 0 to 127 maps to a wet share of 0 to 1, so 64 gives 64/127
                // of the sum.
                callMIDIControlFunction(e.modules.controls, "reverb.mix", s.controller);
            }
        }
        EXPECT_FLOAT_EQ(e.r()->wet, c.wet);
        EXPECT_FLOAT_EQ(e.r()->dry, c.dry);
        // Whatever the levels, the output stays finite.
        std::vector<float> in(256, 0.5f);
        // 256 samples make two calls, so state carried over from the first one is covered too.
        for (float y : e.run(in))
            ASSERT_TRUE(std::isfinite(y));
    }
}

// A refusal writes two messages: first the one from the value check, then the one saying that no
// module claimed the key. An accepted line writes nothing.
TEST(ReverbLevels, RefusalsAreReportedAndNotClaimed)
{
    const struct {
        const char* line;
        const char* err;
    } cases[] = {
        { "reverb.mix = 1.5",
          "test.cfg:line 1:name reverb.mix:value 1.5:real value out of range (0.000000 -- 1.000000)\n"
          "test.cfg:1:reverb.mix=1.5:Not claimed by any module.\n" },
        { "reverb.wet = -0.5",
          "test.cfg:line 1:name reverb.wet:value -0.5:real value out of range (0.000000 -- 1000.000000)\n"
          "test.cfg:1:reverb.wet=-0.5:Not claimed by any module.\n" },
        { "reverb.inputgain = x",
          "test.cfg:line 1:name reverb.inputgain:value x:value is not a real\n"
          "test.cfg:1:reverb.inputgain=x:Not claimed by any module.\n" },
        { "reverb.mix = 0.5", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ReverbEngine e;
        OutputCapture cap;
        // The parser is handed a writable copy of the line instead of the literal.
        std::string text = c.line;
        parseConfigurationLine(&e.modules, "test.cfg", 1, text.data());
        EXPECT_EQ(cap.err.take(), c.err);
    }

    ReverbEngine e;
    OutputCapture cap;
    evaluateConfigKeyValue(&e.modules, "reverb.outputgain", "0");
    EXPECT_EQ(evaluateConfigKeyValue(&e.modules, "reverb.mix", "0.5"), 0);
    EXPECT_EQ(cap.err.take(),
              "---internal config---:line 0:name reverb.mix:value 0.5:wet and dry are both 0, there is no level "
              "to share\n"
              "---internal config---:0:reverb.mix=0.5:Not claimed by any module.\n");
}

TEST(ReverbLevels, DirectSettersKeepLevelsValid)
{
    ReverbEngine e;
    setReverbMix(e.r(), 0.5f);
    EXPECT_FLOAT_EQ(e.r()->wet, 0.5f);
    setReverbMix(e.r(), 1.5f);  // refused
    // NaN needs its own case: ordered comparisons with it are false, so a plain test for too low
    // or too high would let it through.
    setReverbMix(e.r(), NAN);
    EXPECT_FLOAT_EQ(e.r()->wet, 0.5f);
    // The sum goes from 1 to 3, so the two equal halves become 1.5 each.
    setReverbOutputGain(e.r(), 3.0f);
    EXPECT_FLOAT_EQ(e.r()->wet, 1.5f);
    EXPECT_FLOAT_EQ(e.r()->dry, 1.5f);
    setReverbOutputGain(e.r(), -1.0f);  // refused
    EXPECT_FLOAT_EQ(e.r()->dry, 1.5f);
    setReverbInputGain(e.r(), 0.3f);
    EXPECT_FLOAT_EQ(e.r()->inputGain, 0.3f);
    setReverbInputGain(e.r(), INFINITY);  // refused
    EXPECT_FLOAT_EQ(e.r()->inputGain, 0.3f);
}

TEST(ReverbFaults, NanInputIsClearedAtTheEndOfTheCall)
{
    ReverbEngine e;
    std::vector<float> in(128, 0.25f);
    // By the reference arithmetic this NaN would lie in the combs and first come out 2196 samples
    // later, at sample 2201, which is index 2073 of the second run. The feedback and smoothing
    // checks alone would miss it. The second run's 8192 samples are enough to read back every slot
    // of the longest line, 6000.
    in[5] = NAN;
    e.run(in);
    EXPECT_TRUE(std::isfinite(e.r()->feedbackValue));
    EXPECT_TRUE(std::isfinite(e.r()->smoothingValue));

    // The organ recovers: the next calls carry no trace of the fault.
    const std::vector<float> after = e.run(std::vector<float>(8192, 0.25f));
    for (size_t n = 0; n < after.size(); ++n)
        ASSERT_TRUE(std::isfinite(after[n])) << "sample " << n;
    // No comb has delivered anything after 128 samples, so this sample is the dry part alone,
    // 0.225.
    EXPECT_NEAR(after[0], 0.25f * 0.9f, 1e-6);
}
