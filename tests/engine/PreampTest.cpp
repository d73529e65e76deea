/*
 * Checks the preamp by driving it through its controllers, configuration keys and float setters,
 * then comparing its settings, printed text and output samples with expected values. A small
 * engine wrapper owns the module and feeds it audio in blocks, so filter, sag and feedback state
 * carries over from one run to the next. A second, separately written overdrive reads the same
 * settings and serves as the yardstick for the real one. Settings have to be made before the
 * reference starts, because both sides must begin from silence with equal values. The later tests
 * look at bounds, symmetry, bypassing and recovery from NaN.
 */
#include "engine/cfgParser.h"
#include "engine/modules.h"
#include "engine/overdrive.h"
#include "engine/state.h"
#include "engine/controlFunctions.h"

#include "Capture.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// Holds a module set with the preamp in it, built for 48 kHz. Separate instances share no history,
// so tests that compare two signals use one engine for each.
struct PreampEngine {
    PreampEngine()
    {
        allocModules(&modules, modulePreamp, nullptr);
        buildModules(&modules, 48000.0);
    }
    ~PreampEngine() { freeModules(&modules); }
    preamp_module* p() { return modules.preamp; }
    void control(const char* name, int value) { callMIDIControlFunction(modules.controls, name, value); }
    // Splits the input into calls of at most 128 samples; 1000 samples become seven calls of 128
    // and one of 104. Nothing is reset between calls or between runs.
    std::vector<float> run(const std::vector<float>& in)
    {
        std::vector<float> out(in.size());
        for (size_t at = 0; at < in.size(); at += 128) {
            const int n = static_cast<int>(std::min<size_t>(128, in.size() - at));
            preamp(p(), in.data() + at, out.data() + at, n);
        }
        return out;
    }
    // Its initializer runs before the constructor body although it is declared last, so
    // allocModules starts from zeroed members.
    corvanthe_modules modules {};
};

// The phase is computed from the sample index rather than summed up, so rounding does not build up
// over long signals.
std::vector<float> monoSine(double freqHz, double rateHz, float amplitude, int count)
{
    std::vector<float> v(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        v[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * freqHz * i / rateHz));
    return v;
}

// The overdrive written the other way round: the input filter as one 9-tap
// filter (tap k = P[4k] + .. + P[4k+3]), histories as plain shift registers.
struct ReferenceOverdrive {
    // Nine taps cover the 33 prototype taps: eight groups of four, and a last group that holds
    // only tap 32. The j < 33 test in the constructor keeps that last group inside the table.
    float taps9[9] = {};
    // Both histories keep the newest sample at index 0, so tap k always meets the sample from k
    // steps ago.
    std::vector<float> inHist = std::vector<float>(9, 0.0f);
    std::vector<float> stageHist = std::vector<float>(33, 0.0f);
    float sag = 0, fbState = 0, fb2State = 0, last = 0;
    // A reference, not a copy: the module must outlive this object, and a setting changed between
    // samples takes effect at once. The running state is kept in the members here.
    const preamp_module& s;  // settings only
    explicit ReferenceOverdrive(const preamp_module& settings) : s(settings)
    {
        for (int k = 0; k < 9; ++k)
            for (int j = 4 * k; j < 4 * k + 4 && j < 33; ++j)
                taps9[k] += preampPrototype[j];
    }
    float sample(float x)
    {
        const float in = s.inputGain * x;
        // A leaky sum of the input magnitude. With the start feedback 0.991 a steady magnitude of
        // 0.1 settles at about 11.1, which times 0.0094 lowers the bias by about 0.104, from
        // 0.5347 to 0.430.
        sag = std::fabs(in) + s.sagFeedback * sag;
        const double bias = s.biasBase - sag * s.sagToBias;
        // This offset makes both branches of the curve below give 0 at u = 0, so it has to be
        // recomputed whenever the bias moves.
        const double norm = 1.0 - 1.0 / (bias * bias + 1.0);
        inHist.insert(inHist.begin(), in);
        inHist.pop_back();
        double h = 0;
        for (int k = 0; k < 9; ++k)
            h += taps9[k] * inHist[k];
        // Uses the stage output of the previous sample, since the current one depends on h. The
        // controller and the key store gfb as a negative number, so -0.4995 adds almost half of
        // the last output.
        h -= s.gfb * last;
        // Reads the state before it is updated below. For a constant h and fb = 0.5821 the state
        // settles at about 2.39 h, leaving u at about -1.39 h.
        const double u = h - fbState;
        fbState = static_cast<float>(s.fb * fbState + h);
        const double o = u < 0 ? norm + 1.0 / ((u - bias) * (u - bias) + 1.0) - 1.0
                               : 1.0 - norm - 1.0 / ((u + bias) * (u + bias) + 1.0);
        // Leaky sum followed by a difference: a constant o makes the sum settle, and the
        // difference then falls to zero. The difference needs the old fb2State, so the state is
        // stored last.
        const double t = s.fb2 * fb2State + o;
        last = static_cast<float>(t - fb2State);
        fb2State = static_cast<float>(t);
        stageHist.insert(stageHist.begin(), last);
        stageHist.pop_back();
        double y = 0;
        for (int k = 0; k < 33; ++k)
            y += preampPrototype[k] * stageHist[k];
        return static_cast<float>(s.outputGain * y);
    }
};

} // namespace

// Noise is compared with exact equality, so even a gain of 1 with rounding would fail. The 1000
// samples also take the copy through a final call shorter than 128.
TEST(PreampClean, StartStateCopiesTheInput)
{
    PreampEngine e;
    NoiseSource noise(3);
    std::vector<float> in(1000);
    for (float& x : in)
        x = noise.sample();
    EXPECT_EQ(e.run(in), in);

    // 63 keeps it clean, 64 switches the overdrive on.
    e.control("overdrive.enable", 63);
    EXPECT_EQ(e.p()->clean, 1);
    EXPECT_EQ(e.run(in), in);
    e.control("overdrive.enable", 64);
    EXPECT_EQ(e.p()->clean, 0);
    EXPECT_NE(e.run(in), in);
}

// Traced for u = 1: 1 / (1.5347 * 1.5347 + 1) is 0.2980, and 1 - 0.2223 - 0.2980 gives 0.4796. At
// u = 1000 the fraction nearly vanishes, which leaves the ceiling 1 - 0.2223 = 0.7777.
TEST(PreampCurve, BiasedTransferAtTheStartBias)
{
    const float bias = 0.5347f;
    const float norm = preampBiasNorm(bias);
    EXPECT_NEAR(norm, 0.222337f, 1e-6);
    const struct {
        float u, o;
    } cases[] = {
        { 0.0f, 0.0f }, { 1.0f, 0.4796f }, { -1.0f, -0.4796f }, { 0.1f, 0.0648f }, { -0.1f, -0.0648f },
        { 1000.0f, 0.7777f }, { -1000.0f, -0.7777f },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.u);
        EXPECT_NEAR(preampTransfer(c.u, bias, norm), c.o, 1e-4);
    }
    // Odd symmetry away from 0 (where the two branches meet, rounding leaves ~1e-9).
    for (float u = 0.01f; u < 5.0f; u += 0.01f)
        ASSERT_FLOAT_EQ(preampTransfer(-u, bias, norm), -preampTransfer(u, bias, norm)) << u;
}

// From 0 to 31 fb2 falls while fb stays low, by 63 fb has reached its top, and from 64 to 127 fb2
// climbs again. Value 16 gives fb2 = 0.999 - 0.4169 * 16 / 31 = 0.7838; value 96 is 32 steps of 63
// up the last stretch, 0.7939.
TEST(PreampControllers, CharacterMovesBothLoopFeedbacks)
{
    const struct {
        int c;
        float fb, fb2;
    } cases[] = {
        { 0, 0.5821f, 0.999f }, { 31, 0.5821f, 0.5821f }, { 32, 0.5821f, 0.5821f },
        { 63, 0.999f, 0.5821f }, { 127, 0.999f, 0.999f }, { 16, 0.5821f, 0.999f - 0.4169f * 16 / 31 },
        { 96, 0.999f, 0.5821f + 0.4169f * 32 / 63 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.c);
        PreampEngine e;
        e.control("overdrive.character", c.c);
        EXPECT_NEAR(e.p()->fb, c.fb, 1e-6);
        EXPECT_NEAR(e.p()->fb2, c.fb2, 1e-6);
    }
}

TEST(PreampControllers, EachFunctionSetsItsValueAndPrintsIt)
{
    // The enumerators index the fields array further down, so both lists must keep the same order.
    enum Field { InputGain, OutputGain, Fb, Fb2, Gfb, SagToBias, BiasBase };
    const struct {
        const char* name;
        int value;
        Field field;
        float expected;
        const char* printed;
    } cases[] = {
        { "overdrive.inputgain", 0, InputGain, 0.001f, "\rINP:    0.0010" },
        { "overdrive.inputgain", 127, InputGain, 10.0f, "\rINP:   10.0000" },
        { "overdrive.outputgain", 0, OutputGain, 0.1f, "\rOUT:    0.1000" },
        { "overdrive.outputgain", 127, OutputGain, 10.0f, "\rOUT:   10.0000" },
        { "xov.ctl_biased_fb", 127, Fb, 0.999f, "\rFbk=    0.9990" },
        { "xov.ctl_biased_fb2", 0, Fb2, 0.0f, "\rFb2=    0.0000" },
        { "xov.ctl_biased_gfb", 127, Gfb, -0.999f, "\rGfb=   -0.9990" },
        { "xov.ctl_sagtobias", 127, SagToBias, 0.05f, "\rpp->ZGB=    0.0500" },
        { "xov.ctl_biased", 127, BiasBase, 0.7f, "" },
        { "xov.ctl_biased", 0, BiasBase, 0.5347f, "" },  // 0 is not above 0: unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        PreampEngine e;
        OutputCapture cap;
        e.control(c.name, c.value);
        EXPECT_EQ(cap.out.take(), c.printed);
        const preamp_module* p = e.p();
        const float fields[] = { p->inputGain, p->outputGain, p->fb, p->fb2, p->gfb, p->sagToBias, p->biasBase };
        EXPECT_NEAR(fields[c.field], c.expected, 1e-6);
        // The bias in use and its offset must follow biasBase straight away, before any audio
        // runs; this also holds for the case that changes nothing.
        EXPECT_EQ(p->bias, p->biasBase);
        EXPECT_NEAR(p->biasNorm, 1.0f - 1.0f / (p->bias * p->bias + 1.0f), 1e-6);
    }
}

TEST(PreampKeys, ClaimerAppliesReportsAndLimits)
{
    // Ordered differently from the enum of the controller test: SagFeedback is added and SagToBias
    // comes last. It matches only the fields array of this test.
    enum Field { InputGain, OutputGain, Fb, Fb2, Gfb, SagFeedback, BiasBase, SagToBias };
    const struct {
        const char* key;
        const char* value;
        Field field;
        // For a refused value this is the start value, which shows that the setting was left
        // alone. Keys need not scale linearly: bias key 0.5 gives 0.175, a quarter of the 0.7 that
        // controller value 127 sets.
        float expected;
        const char* out;
        const char* err;
    } cases[] = {
        { "overdrive.inputgain", "2.5", InputGain, 2.5f, "", "" },
        { "overdrive.outputgain", "0.25", OutputGain, 0.25f, "", "" },
        { "xov.ctl_biased_gfb", "0.5", Gfb, -0.4995f, "\rGfb=   -0.4995", "" },
        { "xov.ctl_biased", "0.5", BiasBase, 0.175f, "", "" },
        { "xov.ctl_biased_fb", "0.7", Fb, 0.7f, "", "" },
        { "xov.ctl_biased_fb", "1.0", Fb, 0.5821f, "",
          "t.cfg:line 2:name xov.ctl_biased_fb:value 1.0:real value out of range (0.000000 -- 0.999000)\n" },
        { "xov.ctl_biased_fb2", "-0.1", Fb2, 0.999f, "",
          "t.cfg:line 2:name xov.ctl_biased_fb2:value -0.1:real value out of range (0.000000 -- 0.999000)\n" },
        // The key sets the sag's decay; the controller of the same name does not.
        { "xov.ctl_sagtobias", "0.5", SagFeedback, 0.5f, "", "" },
        { "xov.ctl_sagtobias", "0.5", SagToBias, 0.0094f, "", "" },
        { "xov.ctl_sagtobias", "1.0", SagFeedback, 0.991f, "",
          "t.cfg:line 2:name xov.ctl_sagtobias:value 1.0:real value out of range (0.000000 -- 0.999000)\n" },
        { "overdrive.outputgain", "abc", OutputGain, 0.8795f, "",
          "t.cfg:line 2:name overdrive.outputgain:value abc:value is not a real\n" },
        { "overdrive.inputgain", "5000", InputGain, 3.5675f, "",
          "t.cfg:line 2:name overdrive.inputgain:value 5000:real value out of range (-1000.000000 -- "
          "1000.000000)\n" },
        // Character keys out of 0..1 are limited, so both loops stay below 1.
        { "overdrive.character", "0.5", Fb, 0.999f, "", "" },
        { "overdrive.character", "3", Fb2, 0.999f, "", "" },
        { "overdrive.character", "-2", Fb2, 0.999f, "", "" },
        { "overdrive.character", "-2", Fb, 0.5821f, "", "" },
        { "overdrive.character", "1e30", Fb, 0.999f, "", "" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        PreampEngine e;
        OutputCapture cap;
        const configfile_context cfg { "t.cfg", 2, c.key, c.value };
        // The result 1 means the key belongs to the preamp, even when its value was refused; a key
        // it does not know gives 0, as checked after the loop.
        EXPECT_EQ(ampConfig(e.p(), &cfg), 1);
        EXPECT_EQ(cap.out.take(), c.out);
        EXPECT_EQ(cap.err.take(), c.err);
        const preamp_module* p = e.p();
        const float fields[] = { p->inputGain, p->outputGain, p->fb,       p->fb2,
                                 p->gfb,       p->sagFeedback, p->biasBase, p->sagToBias };
        EXPECT_NEAR(fields[c.field], c.expected, 1e-6);
        // Checked after each case, since a loop feedback of 1 or more would let its state grow
        // without limit.
        EXPECT_LT(p->fb2, 1.0f);
        EXPECT_LT(p->fb, 1.0f);
    }

    PreampEngine e;
    const configfile_context other { "t.cfg", 2, "overdrive.loudness", "1" };
    EXPECT_EQ(ampConfig(e.p(), &other), 0);
}

TEST(PreampKeys, ReachedThroughTheConfigurationParser)
{
    PreampEngine e;
    OutputCapture cap;
    // The value ends before the # comment, so 1.25 is what arrives. A string object is used
    // because data() gives the parser a writable buffer.
    std::string line = "overdrive.inputgain = 1.25  # hotter";
    parseConfigurationLine(&e.modules, "t.cfg", 4, line.data());
    EXPECT_FLOAT_EQ(e.p()->inputGain, 1.25f);
    // A refused value is still claimed: no "Not claimed" line.
    line = "xov.ctl_biased_fb = 1.0";
    parseConfigurationLine(&e.modules, "t.cfg", 5, line.data());
    // The capture has been open since before the first line, so the exact match also shows that
    // the accepted line wrote no error.
    EXPECT_EQ(cap.err.take(),
              "t.cfg:line 5:name xov.ctl_biased_fb:value 1.0:real value out of range (0.000000 -- 0.999000)\n");
}

// The setters take 0 to 1 where controllers take 0 to 127: 1.0 gives the input gain of value 127,
// and 0.0 the output gain of value 0.
TEST(PreampFloatSetters, MatchTheControllersAndStayInRange)
{
    PreampEngine e;
    OutputCapture cap;
    fsetInputGain(e.p(), 1.0f);
    EXPECT_FLOAT_EQ(e.p()->inputGain, 10.0f);
    fsetOutputGain(e.p(), 0.0f);
    EXPECT_FLOAT_EQ(e.p()->outputGain, 0.1f);
    EXPECT_EQ(cap.out.take(), "\rINP:   10.0000\rOUT:    0.1000");
    fctl_biased_fb2(e.p(), 7.0f);  // limited to 1: 0.999
    EXPECT_FLOAT_EQ(e.p()->fb2, 0.999f);
    fctl_biased_fat(e.p(), 2.0f);
    EXPECT_FLOAT_EQ(e.p()->fb, 0.999f);
    EXPECT_FLOAT_EQ(e.p()->fb2, 0.999f);
    // Takes the bias itself instead of a 0 to 1 position, and the bias in use moves with it.
    cfg_biased(e.p(), 0.3f);
    EXPECT_FLOAT_EQ(e.p()->biasBase, 0.3f);
    EXPECT_FLOAT_EQ(e.p()->bias, 0.3f);
    fctl_biased(e.p(), 0.0f);  // not above 0: unchanged
    EXPECT_FLOAT_EQ(e.p()->biasBase, 0.3f);
    fctl_sagtoBias(e.p(), 0.5f);
    EXPECT_FLOAT_EQ(e.p()->sagToBias, 0.025f);
    setClean(e.p(), 0);
    EXPECT_EQ(e.p()->clean, 0);
    setClean(e.p(), 5);
    EXPECT_EQ(e.p()->clean, 1);
}

TEST(PreampOverdrive, MatchesAReferenceAcrossSettings)
{
    const struct {
        const char* name;
        // A character of -1 leaves the start settings in place; the other three values are then
        // not looked at.
        int character, gfb, sagToBias, bias;
    } cases[] = {
        { "start settings", -1, -1, -1, -1 },
        { "bright, strong feedback", 20, 127, 100, 90 },
        { "fat, no global feedback", 100, 0, 10, 40 },
    };
    NoiseSource noise(5);
    std::vector<float> in(4800);
    for (float& x : in)
        x = 0.4f * noise.sample();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PreampEngine e;
        OutputCapture quiet;
        e.control("overdrive.enable", 127);
        if (c.character >= 0) {
            e.control("overdrive.character", c.character);
            e.control("xov.ctl_biased_gfb", c.gfb);
            e.control("xov.ctl_sagtobias", c.sagToBias);
            e.control("xov.ctl_biased", c.bias);
        }
        // Created after the controls are set, with its own empty history. The engine may finish
        // its whole run first, because the reference takes its sag and loop state from its own
        // members.
        ReferenceOverdrive ref(*e.p());
        const std::vector<float> out = e.run(in);
        // Collects the sum of squares; divided by the length it is the mean square, so the limit
        // of 1e-4 below stands for an rms level of 0.01.
        double rms = 0;
        for (size_t n = 0; n < in.size(); ++n) {
            const float expected = ref.sample(in[n]);
            // The fixed part covers samples near zero, where a relative tolerance alone would
            // shrink to nothing. An expected 0.5 may differ by 0.0007.
            ASSERT_NEAR(out[n], expected, 2e-4 + 1e-3 * std::fabs(expected)) << "sample " << n;
            rms += static_cast<double>(expected) * expected;
        }
        EXPECT_GT(rms / in.size(), 1e-4);  // the comparison saw real signal
    }
}

TEST(PreampOverdrive, TenSecondsOfSineStayFiniteAndBounded)
{
    const double rate = 48000.0;
    PreampEngine e;
    e.control("overdrive.enable", 127);
    const std::vector<float> out = e.run(monoSine(1000.0, rate, 0.3f, static_cast<int>(10 * rate)));

    // The curve never leaves +-1, so the stage output is bounded by the loop
    // after it; the output filter and gain scale that bound.
    const preamp_module* p = e.p();
    double absTaps = 0;
    for (float t : preampPrototype)
        absTaps += std::fabs(t);
    // The leaky sum stays within 1 / (1 - fb2), and the difference of two such sums within twice
    // that: about 2000 for fb2 = 0.999. This is a very wide limit, so slow growth is caught by the
    // peak comparison at the end.
    const double bound = p->outputGain * absTaps * 2.0 / (1.0 - p->fb2);

    const size_t lastSecond = out.size() - 48000;
    float earlierPeak = 0, lastPeak = 0;
    for (size_t n = 0; n < out.size(); ++n) {
        ASSERT_TRUE(std::isfinite(out[n])) << "sample " << n;
        ASSERT_LE(std::fabs(out[n]), bound) << "sample " << n;
        // Picks which maximum the sample counts towards: the first nine seconds or the tenth.
        float& peak = n < lastSecond ? earlierPeak : lastPeak;
        peak = std::max(peak, std::fabs(out[n]));
    }
    // Sound comes out, and it does not grow over time.
    EXPECT_GT(monoRms(out, lastSecond), 0.01);
    EXPECT_LE(lastPeak, earlierPeak * 1.01f);
}

TEST(PreampOverdrive, OddSymmetricAndNotLinear)
{
    const std::vector<float> in = monoSine(440.0, 48000.0, 0.3f, 9600);
    std::vector<float> negated(in.size()), doubled(in.size());
    for (size_t n = 0; n < in.size(); ++n) {
        negated[n] = -in[n];
        doubled[n] = 2.0f * in[n];
    }
    // The three signals need separate engines, because the history left by one run would change
    // the next.
    PreampEngine a, b, c;
    for (PreampEngine* e : { &a, &b, &c })
        e->control("overdrive.enable", 127);
    const std::vector<float> outA = a.run(in), outB = b.run(negated), outC = c.run(doubled);
    // Symmetry holds for the whole path because the sag follows the input magnitude: both signs
    // move the bias equally, and the curve is odd.
    for (size_t n = 0; n < in.size(); ++n)
        ASSERT_NEAR(outB[n], -outA[n], 1e-6) << "sample " << n;
    // Saturation: twice the input gives clearly less than twice the output.
    const size_t tail = in.size() / 2;
    // A linear path would give exactly 2.0 here. Only the second half is measured, which leaves
    // out the first 4800 samples with the start-up.
    EXPECT_LT(monoRms(outC, tail), 1.8 * monoRms(outA, tail));
}

TEST(PreampOverdrive, CleanPassesKeepTheOverdriveState)
{
    NoiseSource noise(11);
    std::vector<float> first(300), clean(200), last(300);
    // Iterates over pointers so that the noise lands in the vectors themselves and not in copies.
    for (auto* v : { &first, &clean, &last })
        for (float& x : *v)
            x = 0.5f * noise.sample();

    PreampEngine interrupted, straight;
    for (PreampEngine* e : { &interrupted, &straight })
        e->control("overdrive.enable", 127);
    interrupted.run(first);
    straight.run(first);
    interrupted.control("overdrive.enable", 0);
    EXPECT_EQ(interrupted.run(clean), clean);
    interrupted.control("overdrive.enable", 127);
    // Exact equality requires that the clean pass moves neither the filter histories nor the sag
    // and loop states; a single extra step in one of them would show up here.
    EXPECT_EQ(interrupted.run(last), straight.run(last));
}

TEST(PreampFaults, NanInputIsClearedAtTheEndOfTheCall)
{
    PreampEngine e;
    e.control("overdrive.enable", 127);
    std::vector<float> in(128, 0.2f);
    // The 128 samples go through in one call, so the NaN sits in the middle of it. The output of
    // that call is not checked.
    in[40] = NAN;
    e.run(in);
    const preamp_module* p = e.p();
    // These values feed back into themselves, so a NaN left in one would stay there for good.
    for (float v : { p->sag, p->bias, p->biasNorm, p->fbState, p->fb2State, p->lastStageOutput })
        EXPECT_TRUE(std::isfinite(v));
    // Also covers the filter histories, which the list above does not name: a NaN left there would
    // come out in these samples.
    const std::vector<float> after = e.run(std::vector<float>(1024, 0.2f));
    for (size_t n = 0; n < after.size(); ++n)
        ASSERT_TRUE(std::isfinite(after[n])) << "sample " << n;
    // Recovery must not leave the preamp mute. At fb2 = 0.999 a constant input fades only to about
    // 0.36 over 1024 samples, so sound is still expected at the end.
    EXPECT_NE(after.back(), 0.0f);
}
