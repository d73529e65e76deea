#include "reverb.h"

#include "controlFunctions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// The delay lengths were tuned at this rate and are scaled to the engine's.
static constexpr double baseRateHz = 22050.0;
static const int baseLengths[reverbNumLines] = { 2999, 2331, 1893, 1097, 1051, 337, 113 };

// Levels and gains above +60 dB are refused: the path is linear, and larger
// factors can overflow single precision to infinity.
static constexpr double maxLevel = maxConfigLevel;

reverb_module* allocReverb()
{
    auto* r = static_cast<reverb_module*>(calloc(1, sizeof(reverb_module)));
    if (!r)
        return nullptr;
    for (int i = 0; i < reverbNumLines; ++i) {
        r->lineBuffer[i] = nullptr;
        r->lineStart[i] = r->linePosition[i] = r->lineEnd[i] = nullptr;
        r->lineGain[i] = 0.70710677f;
        r->baseLength[i] = baseLengths[i];
    }
    r->smoothingValue = 0.0f;
    r->feedbackValue = 0.0f;
    r->sampleRate = 0.0;
    r->inputGain = 0.1f;
    r->feedbackGain = -0.015f;
    r->wet = 0.1f;
    r->dry = 0.9f;
    return r;
}

static void clearLines(reverb_module* r)
{
    for (int i = 0; i < reverbNumLines; ++i)
        if (r->lineBuffer[i])
            memset(r->lineBuffer[i], 0, static_cast<size_t>(r->lineEnd[i] - r->lineStart[i] + 1) * sizeof(float));
}

void initReverb(reverb_module* r, control_function_table* controls, double sampleRate)
{
    r->sampleRate = sampleRate;
    for (int i = 0; i < reverbNumLines; ++i) {
        // Odd lengths keep the combs from sharing common factors with each other.
        const int n = static_cast<int>(static_cast<double>(r->baseLength[i]) * sampleRate / baseRateHz) | 1;
        // n + 1 slots in use, one spare.
        auto* line = static_cast<float*>(realloc(r->lineBuffer[i], static_cast<size_t>(n + 2) * sizeof(float)));
        if (!line) {
            fprintf(stderr, "FATAL: memory allocation failed for reverb.\n");
            exit(1);
        }
        memset(line, 0, static_cast<size_t>(n + 2) * sizeof(float));
        r->lineBuffer[i] = line;
        r->lineStart[i] = line;
        r->linePosition[i] = line;
        r->lineEnd[i] = line + n + 1;
    }
    if (controls)
        useMIDIControlFunction(controls, "reverb.mix", setReverbMixFromMIDI, r);
}

void freeReverb(reverb_module* r)
{
    if (!r)
        return;
    for (float* line : r->lineBuffer)
        free(line);
    free(r);
}

// The next slot of a line, back to its start after the last one.
static inline float* advance(float* p, float* start, float* end)
{
    return ++p == end ? start : p;
}

void reverb(reverb_module* r, const float* in, float* out, int count)
{
    float* pos[reverbNumLines];
    float* start[reverbNumLines];
    float* end[reverbNumLines];
    float g[reverbNumLines];
    for (int i = 0; i < reverbNumLines; ++i) {
        pos[i] = r->linePosition[i];
        start[i] = r->lineStart[i];
        end[i] = r->lineEnd[i];
        g[i] = r->lineGain[i];
    }
    float smoothing = r->smoothingValue;
    float feedback = r->feedbackValue;
    const float inputGain = r->inputGain;
    const float feedbackGain = r->feedbackGain;
    const float wet = r->wet;
    const float dry = r->dry;

    bool isInputFinite = true;
    for (int n = 0; n < count; ++n) {
        const float x = in[n];
        const float u = inputGain * x + feedback;
        isInputFinite = isInputFinite && std::isfinite(u);

        float s = 0.0f;
        for (int k = 0; k < 4; ++k) {
            const float d = *pos[k];
            *pos[k] = g[k] * d + u;
            pos[k] = advance(pos[k], start[k], end[k]);
            s += d;
        }

        float d = *pos[4];
        *pos[4] = (s + d) * g[4];
        pos[4] = advance(pos[4], start[4], end[4]);
        const float a = d - s;
        d = *pos[5];
        *pos[5] = (a + d) * g[5];
        pos[5] = advance(pos[5], start[5], end[5]);
        const float b = d - a;
        d = *pos[6];
        *pos[6] = (b + d) * g[6];
        pos[6] = advance(pos[6], start[6], end[6]);
        const float c = d - b;

        smoothing = (smoothing + c) * 0.5f;
        out[n] = x * dry + wet * smoothing;
        feedback = c * feedbackGain;
    }

    for (int i = 0; i < reverbNumLines; ++i)
        r->linePosition[i] = pos[i];
    // A tiny offset keeps the recursions out of the denormal range.
    r->feedbackValue = static_cast<float>(static_cast<double>(feedback) + 1e-14);
    r->smoothingValue = static_cast<float>(static_cast<double>(smoothing) + 1e-14);

    // A fault that reached the lines would circulate for good: start clean. A
    // bad input may still sit unread in the combs, so it is checked as well.
    if (!isInputFinite || !std::isfinite(r->feedbackValue) || !std::isfinite(r->smoothingValue)) {
        clearLines(r);
        r->feedbackValue = 0.0f;
        r->smoothingValue = 0.0f;
    }
}

/* ---- levels -------------------------------------------------------------- */

// Wet and dry keep their sum; a sum of 0 has no share to move or scale.
static bool hasLevel(const reverb_module* r)
{
    return r->wet + r->dry > 0.0f;
}

static void applyMix(reverb_module* r, float mix)
{
    const float sum = r->wet + r->dry;
    r->wet = mix * sum;
    r->dry = sum - r->wet;  // never negative: mix * sum rounds to at most sum
}

static void applyOutputGain(reverb_module* r, float gain)
{
    const float sum = r->wet + r->dry;
    r->wet = r->wet / sum * gain;
    r->dry = r->dry / sum * gain;
}

void setReverbMixFromMIDI(void* module, unsigned char value)
{
    auto* r = static_cast<reverb_module*>(module);
    if (!hasLevel(r))
        return;
    applyMix(r, static_cast<float>(value / 127.0));
}

void setReverbInputGain(reverb_module* r, float gain)
{
    if (std::isfinite(gain) && std::fabs(gain) <= maxLevel)
        r->inputGain = gain;
}

void setReverbOutputGain(reverb_module* r, float gain)
{
    if (std::isfinite(gain) && gain >= 0.0f && gain <= maxLevel && hasLevel(r))
        applyOutputGain(r, gain);
}

void setReverbMix(reverb_module* r, float mix)
{
    if (mix >= 0.0f && mix <= 1.0f && hasLevel(r))
        applyMix(r, mix);
}

/* ---- configuration ------------------------------------------------------- */

static bool refusedWithoutLevel(const reverb_module* r, const configfile_context* cfg)
{
    if (hasLevel(r))
        return false;
    showConfigfileContext(cfg, "wet and dry are both 0, there is no level to share");
    return true;
}

int reverbConfig(reverb_module* r, const configfile_context* cfg)
{
    double d;
    int rv;
    if ((rv = getConfigParameter_dr("reverb.wet", cfg, &d, 0.0, maxLevel)) != 0) {
        if (rv != 1)
            return 0;
        r->wet = static_cast<float>(d);
        return 1;
    }
    if ((rv = getConfigParameter_dr("reverb.dry", cfg, &d, 0.0, maxLevel)) != 0) {
        if (rv != 1)
            return 0;
        r->dry = static_cast<float>(d);
        return 1;
    }
    if ((rv = getConfigParameter_dr("reverb.inputgain", cfg, &d, -maxLevel, maxLevel)) != 0) {
        if (rv != 1)
            return 0;
        r->inputGain = static_cast<float>(d);
        return 1;
    }
    if ((rv = getConfigParameter_dr("reverb.outputgain", cfg, &d, 0.0, maxLevel)) != 0) {
        if (rv != 1 || refusedWithoutLevel(r, cfg))
            return 0;
        applyOutputGain(r, static_cast<float>(d));
        return 1;
    }
    if ((rv = getConfigParameter_dr("reverb.mix", cfg, &d, 0.0, 1.0)) != 0) {
        if (rv != 1 || refusedWithoutLevel(r, cfg))
            return 0;
        applyMix(r, static_cast<float>(d));
        return 1;
    }
    return 0;
}

const config_doc_row* reverbDoc()
{
    static const config_doc_row doc[] = {
        { "reverb.wet", CFG_DOUBLE, "0.1", "Reverb Wet signal level; range [0..1]", "", 0, 0, 0 },
        { "reverb.dry", CFG_DOUBLE, "0.9", "Reverb Dry signal level; range [0..1]", "", 0, 0, 0 },
        { "reverb.inputgain", CFG_DOUBLE, "0.1", "Reverb Input Gain", "dB", 0.01f, 0.5f, 2.0f },
        { "reverb.outputgain", CFG_DOUBLE, "1.0", "Reverb Output Gain (modifies dry/wet)", "", 0, 0, 0 },
        { "reverb.mix", CFG_DOUBLE, "0.1", "Reverb Mix (modifies dry/wet).", "", 0, 0, 0 },
        DOC_SENTINEL,
    };
    return doc;
}
