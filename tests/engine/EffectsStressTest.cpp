// Random parameter sweeps over the effects chain with noise input: whatever
// accepted (or refused) value arrives, no stage may produce a non-finite sample.
#include "engine/amp.h"
#include "engine/cfgParser.h"
#include "engine/eq.h"
#include "engine/modules.h"
#include "engine/overdrive.h"
#include "engine/reverb.h"
#include "engine/state.h"
#include "engine/controlFunctions.h"

#include "Capture.h"
#include "Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Fixed, so that a failing step comes back on the next run; both tests put it in their trace.
constexpr uint32_t stressSeed = 20261215;

const char* const controllers[] = {
    "xov.ctl_biased",      "xov.ctl_biased_fb", "xov.ctl_biased_fb2",   "xov.ctl_biased_gfb",
    "xov.ctl_sagtobias",   "overdrive.character", "overdrive.enable",   "overdrive.inputgain",
    "overdrive.outputgain", "reverb.mix",
};

// Both ends are themselves accepted, since keyValue also hands them out exactly. The feedback keys
// end at 0.999 because a loop gain of 1 would no longer die away.
struct KeyRange {
    const char* key;
    double lo, hi;  // accepted values
};
const KeyRange keys[] = {
    { "overdrive.inputgain", -1000, 1000 }, { "overdrive.outputgain", -1000, 1000 },
    { "xov.ctl_biased_gfb", -1000, 1000 },  { "xov.ctl_biased", -1000, 1000 },
    { "overdrive.character", -1e6, 1e6 },   { "xov.ctl_biased_fb", 0, 0.999 },
    { "xov.ctl_biased_fb2", 0, 0.999 },     { "xov.ctl_sagtobias", 0, 0.999 },
    { "reverb.wet", 0, 1000 },              { "reverb.dry", 0, 1000 },
    { "reverb.inputgain", -1000, 1000 },    { "reverb.outputgain", 0, 1000 },
    { "reverb.mix", 0, 1 },
};

// Must equal the frame count given to amp_init, as render passes chunks of this size to every
// stage.
constexpr int chunkFrames = 128;

// Owns the modules and also starts and ends the amplifier and equaliser. Those two are called
// without a handle, so their state belongs to the process and only one chain may exist at a time.
class EffectsChain {
public:
    EffectsChain()
    {
        allocModules(&modules, modulePreamp | moduleReverb, nullptr);
        buildModules(&modules, 48000.0);
        const amp_config start = { 5, 5, 5, 5, 5, 0, true };
        amp_init(&start, 48000, chunkFrames);
        eq_init(48000);
    }
    ~EffectsChain()
    {
        amp_cleanup();
        eq_cleanup();
        freeModules(&modules);
    }

    // One chunk through preamp, reverb, amplifier and equaliser; false and a
    // description when any stage gives a non-finite sample.
    bool render(NoiseSource& noise, std::string& fault)
    {
        float in[chunkFrames], pre[chunkFrames], rev[chunkFrames], stereo[2 * chunkFrames];
        for (float& x : in)
            x = noise.sample();
        // The preamp's output feeds the reverb before either is checked. The check then looks at
        // the preamp first, so the fault names the earliest stage that went wrong.
        preamp(modules.preamp, in, pre, chunkFrames);
        reverb(modules.reverb, pre, rev, chunkFrames);
        if (!allFinite(pre, chunkFrames, "preamp", fault) || !allFinite(rev, chunkFrames, "reverb", fault))
            return false;
        // The reverb's output is mono, while the amplifier and equaliser work in place on
        // interleaved pairs, so each sample is written twice.
        for (int i = 0; i < chunkFrames; ++i)
            stereo[2 * i] = stereo[2 * i + 1] = rev[i];
        amp_process(stereo, stereo, chunkFrames);
        if (!allFinite(stereo, 2 * chunkFrames, "amplifier", fault))
            return false;
        eq_process(stereo, stereo, chunkFrames);
        return allFinite(stereo, 2 * chunkFrames, "equaliser", fault);
    }

    // Public because the tests call controllers through it and read the preamp and reverb fields
    // directly.
    corvanthe_modules modules {};

private:
    static bool allFinite(const float* v, int n, const char* stage, std::string& fault)
    {
        for (int i = 0; i < n; ++i)
            if (!std::isfinite(v[i])) {
                // After the amplifier the index counts interleaved samples: sample 5 is the second
                // channel of frame 2.
                fault = std::string(stage) + " sample " + std::to_string(i);
                return false;
            }
        return true;
    }
};

// A value for a key: mostly accepted ones (uniform, edges, small magnitudes),
// sometimes refused ones, which must change nothing.
std::string keyValue(NoiseSource& rng, const KeyRange& k)
{
    double v;
    switch (rng.next() % 6) {
    case 0: v = k.lo; break;
    case 1: v = k.hi; break;
    // Stays within the lowest thousandth of the range: 0 to 1 for a range of 0 to 1000, but -1000
    // to -998 for one that starts at -1000.
    case 2: v = k.lo + (k.hi - k.lo) * rng.unit() * 1e-3; break;
    // At least 1 below the lower end, so rounding in the text cannot bring it back into the range.
    case 3: v = k.lo - 1.0 - 10.0 * rng.unit(); break;  // below the range
    // "loud" is no number at all, and "1e400" is too large for a double. Returning here also keeps
    // v from being read without a value.
    case 4: return rng.next() % 2 ? "loud" : "1e400";
    default: v = k.lo + (k.hi - k.lo) * rng.unit(); break;
    }
    char text[64];
    // Nine digits are enough to write each range end exactly, so rounding cannot carry an accepted
    // value past its limit.
    snprintf(text, sizeof text, "%.9g", v);
    return text;
}

float wideFloat(NoiseSource& rng)
{
    // About one value in sixteen is NaN, which passes through a limit written with plain
    // comparisons unless it is treated separately. The others run from -2 to 12.
    if (rng.next() % 16 == 0)
        return NAN;
    return static_cast<float>(-2.0 + 14.0 * rng.unit());
}

} // namespace

TEST(EffectsStress, EveryControllerValueKeepsTheChainFinite)
{
    SCOPED_TRACE("seed " + std::to_string(stressSeed));
    OutputCapture quiet;
    // One chain lives through all 1280 combinations, so the state left by earlier values keeps
    // feeding into later ones.
    EffectsChain chain;
    NoiseSource noise(stressSeed);
    std::string fault;
    // Overdrive on for every other function, so its settings are heard.
    for (const char* name : controllers)
        for (int v = 0; v < 128; ++v) {
            // Repeated for every value because the list contains overdrive.enable itself; for that
            // entry the second call overrides this one.
            callMIDIControlFunction(chain.modules.controls, "overdrive.enable", 127);
            callMIDIControlFunction(chain.modules.controls, name, v);
            ASSERT_TRUE(chain.render(noise, fault)) << name << " " << v << ": " << fault;
        }
}

TEST(EffectsStress, RandomSweepsOverKeysControllersAndSetters)
{
    SCOPED_TRACE("seed " + std::to_string(stressSeed));
    OutputCapture quiet;
    EffectsChain chain;
    NoiseSource rng(stressSeed);
    // The audio has its own generator, so the signal does not shift with the number of draws the
    // actions happen to take.
    NoiseSource noise(stressSeed ^ 0x5a5a5a5au);
    preamp_module* const p = chain.modules.preamp;
    reverb_module* const r = chain.modules.reverb;
    // Switched on once only. The sweep may pick overdrive.enable later, so steps with and without
    // overdrive both occur.
    callMIDIControlFunction(chain.modules.controls, "overdrive.enable", 127);

    std::string fault, action;
    for (int step = 0; step < 3000; ++step) {
        const int actions = 1 + static_cast<int>(rng.next() % 3);
        for (int a = 0; a < actions; ++a) {
            char text[160];
            const uint32_t kind = rng.next() % 6;
            if (kind == 0) {
                const char* name = controllers[rng.next() % std::size(controllers)];
                const int v = static_cast<int>(rng.next() % 128);
                callMIDIControlFunction(chain.modules.controls, name, v);
                snprintf(text, sizeof text, "controller %s %d", name, v);
            } else if (kind == 1) {
                const KeyRange& k = keys[rng.next() % std::size(keys)];
                const std::string value = keyValue(rng, k);
                evaluateConfigKeyValue(&chain.modules, k.key, value.c_str());
                snprintf(text, sizeof text, "key %s=%s", k.key, value.c_str());
            } else if (kind == 2) {
                // Finite values from -0.5 to 1.5 only; the setters for reverb, amplifier and
                // equaliser below also receive NaN.
                const float x = static_cast<float>(-0.5 + 2.0 * rng.unit());
                void (*const setters[])(preamp_module*, float) = {
                    fsetInputGain, fsetOutputGain, fctl_biased,     cfg_biased,     fctl_biased_fb,
                    fctl_biased_fb2, fctl_biased_gfb, fctl_sagtoBias, fctl_biased_fat,
                };
                const uint32_t which = rng.next() % std::size(setters);
                setters[which](p, x);
                snprintf(text, sizeof text, "preamp setter %u %g", which, x);
            } else if (kind == 3) {
                const float x = wideFloat(rng);
                const uint32_t which = rng.next() % 3;
                (which == 0 ? setReverbInputGain : which == 1 ? setReverbOutputGain : setReverbMix)(r, x);
                snprintf(text, sizeof text, "reverb setter %u %g", which, x);
            } else if (kind == 4) {
                const int id = static_cast<int>(rng.next() % 8);
                const float x = wideFloat(rng);
                amp_set_param(id, x);
                snprintf(text, sizeof text, "amp %d %g", id, x);
            } else {
                const float x = wideFloat(rng);
                const uint32_t which = rng.next() % 3;
                (which == 0 ? eq_set_low : which == 1 ? eq_set_mid : eq_set_high)(x);
                snprintf(text, sizeof text, "eq %u %g", which, x);
            }
            // Keeps only the last of up to three actions, so a failure message may not name the
            // one that caused it; the seed brings back the whole sequence.
            action = text;
        }
        // The second chunk shows trouble that appears only once the state left by the first feeds
        // back. It is skipped after a failure, so fault still describes the first one.
        ASSERT_TRUE(chain.render(noise, fault) && chain.render(noise, fault))
            << "step " << step << " after " << action << ": " << fault;
        // Accepted values keep every loop inside its stable range.
        ASSERT_LT(p->fb, 1.0f);
        // A NaN fails these comparisons too, so they also catch a parameter that has gone bad
        // before it is heard.
        ASSERT_LT(p->fb2, 1.0f);
        ASSERT_LT(p->sagFeedback, 1.0f);
        ASSERT_GE(r->wet, 0.0f);
        ASSERT_GE(r->dry, 0.0f);
    }
}
