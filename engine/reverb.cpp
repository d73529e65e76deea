#include "reverb.h"

#include "controlFunctions.h"

#include <xmmintrin.h>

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

/* The reverb runs in blocks. A line's slot is read and written in the same
 * sample and read again a line length later, so within a block no longer
 * than the shortest line every read finds a value written before the block:
 * the lines are read for the whole block, the combs' and stages' arithmetic
 * goes four samples at a time, the lines are written back, and only the
 * output smoother and the feedback into the combs stay a per-sample chain.
 * Every sample gets the same operations in the same order as sample by
 * sample. */

namespace {

constexpr int blockFrames = 64;  // a multiple of the four lanes

// Copies count slots of a line from pos on, wrapping at its end, into or out
// of a block buffer.
void readLine(const float* start, const float* end, const float* pos, float* to, int count)
{
    const int first = static_cast<int>(end - pos) < count ? static_cast<int>(end - pos) : count;
    memcpy(to, pos, static_cast<size_t>(first) * sizeof(float));
    memcpy(to + first, start, static_cast<size_t>(count - first) * sizeof(float));
}

void writeLine(float* start, float* end, float* pos, const float* from, int count)
{
    const int first = static_cast<int>(end - pos) < count ? static_cast<int>(end - pos) : count;
    memcpy(pos, from, static_cast<size_t>(first) * sizeof(float));
    memcpy(start, from + first, static_cast<size_t>(count - first) * sizeof(float));
}

float* advanced(float* pos, float* start, float* end, int count)
{
    const long length = end - start;
    return start + ((pos - start) + count) % length;
}

} // namespace

void reverb(reverb_module* r, const float* in, float* out, int count)
{
    float* pos[reverbNumLines];
    float* start[reverbNumLines];
    float* end[reverbNumLines];
    int shortest = blockFrames;
    for (int i = 0; i < reverbNumLines; ++i) {
        pos[i] = r->linePosition[i];
        start[i] = r->lineStart[i];
        end[i] = r->lineEnd[i];
        if (end[i] - start[i] < shortest)
            shortest = static_cast<int>(end[i] - start[i]);
    }
    if (shortest < 1)  // lines not built: the reads fail as they always did
        shortest = 1;
    const float* const g = r->lineGain;
    float smoothing = r->smoothingValue;
    float feedback = r->feedbackValue;
    const float inputGain = r->inputGain;
    const float feedbackGain = r->feedbackGain;
    const float wet = r->wet;
    const float dry = r->dry;

    // What the lines hold at the block's samples, and what goes back.
    alignas(16) float d[reverbNumLines][blockFrames];
    alignas(16) float c[blockFrames];
    bool isInputFinite = true;
    for (int done = 0; done < count; done += shortest) {
        const int m = count - done < shortest ? count - done : shortest;
        const int lanes = (m + 3) & ~3;
        for (int i = 0; i < reverbNumLines; ++i) {
            readLine(start[i], end[i], pos[i], d[i], m);
            for (int j = m; j < lanes; ++j)
                d[i][j] = 0.0f;
        }

        // The stages, and the combs' sum of what they held.
        const __m128 g4 = _mm_set1_ps(g[4]), g5 = _mm_set1_ps(g[5]), g6 = _mm_set1_ps(g[6]);
        for (int j = 0; j < lanes; j += 4) {
            __m128 sum = _mm_setzero_ps();
            for (int k = 0; k < 4; ++k)
                sum = _mm_add_ps(sum, _mm_load_ps(d[k] + j));
            const __m128 d4 = _mm_load_ps(d[4] + j);
            _mm_store_ps(d[4] + j, _mm_mul_ps(_mm_add_ps(sum, d4), g4));
            const __m128 a = _mm_sub_ps(d4, sum);
            const __m128 d5 = _mm_load_ps(d[5] + j);
            _mm_store_ps(d[5] + j, _mm_mul_ps(_mm_add_ps(a, d5), g5));
            const __m128 b = _mm_sub_ps(d5, a);
            const __m128 d6 = _mm_load_ps(d[6] + j);
            _mm_store_ps(d[6] + j, _mm_mul_ps(_mm_add_ps(b, d6), g6));
            _mm_store_ps(c + j, _mm_sub_ps(d6, b));
        }

        // The combs take the input and the last stage of the sample before.
        for (int j = 0; j < m; ++j) {
            const float x = in[done + j];
            const float u = inputGain * x + feedback;
            isInputFinite = isInputFinite && std::isfinite(u);
            for (int k = 0; k < 4; ++k)
                d[k][j] = g[k] * d[k][j] + u;
            smoothing = (smoothing + c[j]) * 0.5f;
            out[done + j] = x * dry + wet * smoothing;
            feedback = c[j] * feedbackGain;
        }

        for (int i = 0; i < reverbNumLines; ++i) {
            writeLine(start[i], end[i], pos[i], d[i], m);
            pos[i] = advanced(pos[i], start[i], end[i], m);
        }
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
