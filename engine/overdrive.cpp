#include "overdrive.h"

#include "controlFunctions.h"
#include "engineLog.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Taps at even distance from the centre are of the order of 1e-17 but not
// zero; they are kept as designed.
const float preampPrototype[preampTaps] = {
    -1.00916345e-18f, -0.00122011825f, 1.45086683e-18f, 0.00249628397f, -2.70873196e-18f, -0.00532702962f,
    4.59125979e-18f,  0.010306472f,    -6.81185302e-18f, -0.0185333956f, 9.03244585e-18f, 0.0327789336f,
    -1.09149741e-17f, -0.0633467734f,  1.21728387e-17f, 0.204190224f,   0.323601514f,    0.204190224f,
    1.21728387e-17f,  -0.0633467734f,  -1.09149741e-17f, 0.0327789336f, 9.03244585e-18f, -0.0185333956f,
    -6.81185302e-18f, 0.010306472f,    4.59125979e-18f,  -0.00532702962f, -2.70873196e-18f, 0.00249628397f,
    1.45086683e-18f,  -0.00122011825f, -1.00916345e-18f,
};

static constexpr float startBias = 0.5347f;
static constexpr float startFb = 0.5821f;
static constexpr float maxLoopFeedback = 0.999f;  // every loop factor stays below 1


preamp_module* allocPreamp()
{
    auto* p = static_cast<preamp_module*>(calloc(1, sizeof(preamp_module)));
    if (!p)
        return nullptr;
    p->inputPosition = 0;
    p->stagePosition = 0;
    p->clean = 1;
    p->outputGain = 0.8795f;
    p->inputGain = 3.5675f;
    p->sag = 0.0f;
    p->sagFeedback = 0.991f;
    p->biasBase = startBias;
    p->bias = startBias;
    p->biasNorm = 0.222337f;
    p->fbState = 0.0f;
    p->fb = startFb;
    p->fb2State = 0.0f;
    p->fb2 = maxLoopFeedback;
    p->gfb = -0.6214f;
    p->lastStageOutput = 0.0f;
    p->sagToBias = 0.0094f;
    return p;
}

float preampBiasNorm(float bias)
{
    const float b2 = bias * bias;
    return static_cast<float>(1.0 - 1.0 / (static_cast<double>(b2) + 1.0));
}

static void setBias(preamp_module* p, float bias)
{
    p->biasBase = bias;
    p->bias = bias;
    p->biasNorm = preampBiasNorm(bias);
}

void initPreamp(preamp_module* p, control_function_table* controls)
{
    for (int k = 0; k < preampSubTaps; ++k) {
        const int t = 4 * k;
        p->subFilterA[k] = preampPrototype[t];
        p->subFilterB[k] = t + 3 < preampTaps ? preampPrototype[t + 3] : 0.0f;
        p->subFilterC[k] = t + 2 < preampTaps ? preampPrototype[t + 2] : 0.0f;
        p->subFilterD[k] = t + 1 < preampTaps ? preampPrototype[t + 1] : 0.0f;
    }
    for (int k = 0; k < preampTaps; ++k)
        p->outputFilter[k] = preampPrototype[k];
    setBias(p, startBias);
    p->fb = startFb;

    if (!controls)
        return;
    useMIDIControlFunction(controls, "xov.ctl_biased", ctl_biased, p);
    useMIDIControlFunction(controls, "xov.ctl_biased_fb", ctl_biased_fb, p);
    useMIDIControlFunction(controls, "xov.ctl_biased_fb2", ctl_biased_fb2, p);
    useMIDIControlFunction(controls, "xov.ctl_biased_gfb", ctl_biased_gfb, p);
    useMIDIControlFunction(controls, "xov.ctl_sagtobias", ctl_sagtoBias, p);
    useMIDIControlFunction(controls, "overdrive.character", ctl_biased_fat, p);
    useMIDIControlFunction(controls, "overdrive.enable", setCleanCC, p);
    useMIDIControlFunction(controls, "overdrive.inputgain", setInputGain, p);
    useMIDIControlFunction(controls, "overdrive.outputgain", setOutputGain, p);
}

void freePreamp(preamp_module* p)
{
    free(p);
}

/* ---- rendering ----------------------------------------------------------- */

float preampTransfer(float u, float bias, float biasNorm)
{
    // u - bias or u + bias in single precision is the same float as summed in
    // double and then rounded: double holds more than twice float's digits, so
    // rounding twice cannot differ from rounding once. It keeps the sum short,
    // since the overdrive's loops wait for this curve at every sample.
    const float d = u < 0.0f ? u - bias : u + bias;
    const double q = 1.0 / (static_cast<double>(d * d) + 1.0);
    const double n = biasNorm;
    return static_cast<float>(u < 0.0f ? n + q - 1.0 : 1.0 - n - q);
}

// Back to silence with the current settings; the histories included, since a
// fault there would be read again for the length of the rings.
static void resetSignalState(preamp_module* p)
{
    memset(p->inputHistory, 0, sizeof p->inputHistory);
    memset(p->stageHistory, 0, sizeof p->stageHistory);
    p->sag = 0.0f;
    p->bias = p->biasBase;
    p->biasNorm = preampBiasNorm(p->biasBase);
    p->fbState = 0.0f;
    p->fb2State = 0.0f;
    p->lastStageOutput = 0.0f;
}

/* The overdrive runs in blocks. The loops around the curve go sample by
 * sample and mostly wait on their own chain; the input and output filters
 * run four samples at a time beside them, a group of four ahead and behind.
 * Each sample's sums keep their order. */

namespace {

constexpr int blockFrames = 64;  // a multiple of the four lanes
constexpr int inputReach = preampSubTaps - 1;  // samples before the newest the input filter reads
constexpr int outputReach = preampTaps - 1;

// The filters' taps, each spread over the four lanes once per call: the
// input filter's in the order of its sums (taps 0..8 of sub-filter A, then
// 0..7 of B, C and D), then the output filter's.
struct lane_taps {
    __m128 input[4][preampSubTaps];
    __m128 output[preampTaps];
};

void spreadTaps(const preamp_module* p, lane_taps& taps)
{
    const float* const parts[4] = { p->subFilterA, p->subFilterB, p->subFilterC, p->subFilterD };
    for (int part = 0; part < 4; ++part)
        for (int k = 0; k < preampSubTaps; ++k)
            taps.input[part][k] = _mm_set1_ps(parts[part][k]);
    for (int k = 0; k < preampTaps; ++k)
        taps.output[k] = _mm_set1_ps(p->outputFilter[k]);
}

// h for the four samples at x (sample n at x[n], earlier ones before): the
// four sub-filters together equal a 9-tap filter whose tap k is P[4k] + .. +
// P[4k+3]; summed part by part, newest sample first.
inline void inputFilter(const lane_taps& taps, const float* x, float* h)
{
    __m128 sum = _mm_setzero_ps();
    for (int part = 0; part < 4; ++part) {
        const int count = part == 0 ? preampSubTaps : preampSubTaps - 1;
        for (int k = 0; k < count; ++k)
            sum = _mm_add_ps(sum, _mm_mul_ps(taps.input[part][k], _mm_loadu_ps(x - k)));
    }
    _mm_store_ps(h, sum);
}

// gain times the sum of P[k] v[n - k], k from 0, for the four samples at v.
inline void outputFilter(const lane_taps& taps, float gain, const float* v, float* y)
{
    __m128 sum = _mm_setzero_ps();
    for (int k = 0; k < preampTaps; ++k)
        sum = _mm_add_ps(sum, _mm_mul_ps(taps.output[k], _mm_loadu_ps(v - k)));
    _mm_storeu_ps(y, _mm_mul_ps(_mm_set1_ps(gain), sum));
}

// The same for one sample.
inline float outputSample(const float* P, float gain, const float* v)
{
    float sum = 0.0f;
    for (int k = 0; k < preampTaps; ++k)
        sum += P[k] * v[-k];
    return gain * sum;
}

} // namespace

void overdrive(preamp_module* p, const float* in, float* out, int count)
{
    float* const inHist = p->inputHistory;
    float* const stageHist = p->stageHistory;
    const float* const P = p->outputFilter;
    int inPos = p->inputPosition;
    int stagePos = p->stagePosition;
    float sag = p->sag;
    float bias = p->bias;
    float biasNorm = p->biasNorm;
    float fbState = p->fbState;
    float fb2State = p->fb2State;
    float last = p->lastStageOutput;
    const float inputGain = p->inputGain;
    const float outputGain = p->outputGain;
    const float sagFeedback = p->sagFeedback;
    const float sagToBias = p->sagToBias;
    const float biasBase = p->biasBase;
    const float fb = p->fb;
    const float fb2 = p->fb2;
    const float gfb = p->gfb;

    constexpr int inMask = preampInputRing - 1;
    constexpr int stageMask = preampStageRing - 1;

    // Scaled inputs and stage outputs with the samples before the block in
    // front; the input filter's sums and the biases of the block.
    alignas(16) float scaled[inputReach + blockFrames];
    alignas(16) float stage[outputReach + blockFrames];
    alignas(16) float filtered[blockFrames];
    float biases[blockFrames];
    lane_taps taps;
    spreadTaps(p, taps);

    for (int done = 0; done < count; done += blockFrames) {
        const int m = count - done < blockFrames ? count - done : blockFrames;
        const int lanes = (m + 3) & ~3;
        for (int k = 0; k < inputReach; ++k)
            scaled[inputReach - 1 - k] = inHist[(inPos - k) & inMask];
        for (int k = 0; k < outputReach; ++k)
            stage[outputReach - 1 - k] = stageHist[(stagePos - k) & stageMask];

        for (int n = 0; n < m; ++n) {
            const float s = inputGain * in[done + n];
            sag = std::fabs(s) + sagFeedback * sag;
            biases[n] = biasBase - sag * sagToBias;
            inPos = (inPos + 1) & inMask;
            inHist[inPos] = s;
            scaled[inputReach + n] = s;
        }
        for (int n = m; n < lanes; ++n)
            scaled[inputReach + n] = 0.0f;

        inputFilter(taps, scaled + inputReach, filtered);
        for (int group = 0; group < lanes; group += 4) {
            if (group + 4 < lanes)
                inputFilter(taps, scaled + inputReach + group + 4, filtered + group + 4);
            const int end = group + 4 < m ? group + 4 : m;
            for (int n = group; n < end; ++n) {
                bias = biases[n];
                biasNorm = preampBiasNorm(bias);
                const float h = filtered[n] - gfb * last;

                const float u = h - fbState;
                fbState = fb * fbState + h;

                const float o = preampTransfer(u, bias, biasNorm);

                const float t = fb2 * fb2State + o;
                const float v = t - fb2State;
                fb2State = t;
                last = v;

                stagePos = (stagePos + 1) & stageMask;
                stageHist[stagePos] = v;
                stage[outputReach + n] = v;
            }
            if (group >= 4)
                outputFilter(taps, outputGain, stage + outputReach + group - 4, out + done + group - 4);
        }
        const int lastGroup = lanes - 4;
        if (lastGroup + 4 == m)
            outputFilter(taps, outputGain, stage + outputReach + lastGroup, out + done + lastGroup);
        else
            for (int n = lastGroup; n < m; ++n)
                out[done + n] = outputSample(P, outputGain, stage + outputReach + n);
    }

    p->inputPosition = inPos;
    p->stagePosition = stagePos;
    p->sag = sag;
    p->bias = bias;
    p->biasNorm = biasNorm;
    p->fbState = fbState;
    p->fb2State = fb2State;
    p->lastStageOutput = last;

    // Every state value depends on the ones checked here within a sample, so a
    // fault anywhere shows in them.
    if (!std::isfinite(sag) || !std::isfinite(biasNorm) || !std::isfinite(fbState) || !std::isfinite(fb2State)
        || !std::isfinite(last))
        resetSignalState(p);
}

float* preamp(preamp_module* p, const float* in, float* out, int count)
{
    if (p->clean) {
        if (count > 0)
            memmove(out, in, static_cast<size_t>(count) * sizeof(float));
    } else {
        overdrive(p, in, out, count);
    }
    return out;
}

/* ---- settings shared by controllers, setters and keys -------------------- */

// Also called on the audio thread, by the controller functions: the log
// queues the text there.
static void printValue(const char* format, double value)
{
    engineLog(format, value);
}

// b = 0.7 x^2; a result of 0 leaves the bias as it was.
static void applyBiasedSetting(preamp_module* p, float x)
{
    const float b = static_cast<float>(0.7 * x * x);
    if (b > 0.0f)
        setBias(p, b);
}

// One knob over both loop feedbacks: from 0 it first lowers fb2 from 0.999 to
// 0.5821, then raises fb to 0.999, then raises fb2 back to 0.999. Values
// outside 0..127 are limited, so both stay below 1.
static void applyCharacter(preamp_module* p, int c)
{
    c = std::clamp(c, 0, 127);
    constexpr double span = 0.999 - 0.5821;
    if (c < 32) {
        p->fb = static_cast<float>(0.5821);
        p->fb2 = static_cast<float>(0.999 - span * c / 31.0);
    } else if (c < 64) {
        p->fb = static_cast<float>(0.5821 + span * (c - 32) / 31.0);
        p->fb2 = static_cast<float>(0.5821);
    } else {
        p->fb = static_cast<float>(0.999);
        p->fb2 = static_cast<float>(0.5821 + span * (c - 64) / 63.0);
    }
}

static void applyFb(preamp_module* p, float x)
{
    p->fb = static_cast<float>(x * 0.999);
    printValue("\rFbk=%10.4f", p->fb);
}

static void applyFb2(preamp_module* p, float x)
{
    p->fb2 = static_cast<float>(x * 0.999);
    printValue("\rFb2=%10.4f", p->fb2);
}

static void applyGfb(preamp_module* p, float x)
{
    p->gfb = static_cast<float>(x * -0.999);
    printValue("\rGfb=%10.4f", p->gfb);
}

static void applySagToBias(preamp_module* p, float x)
{
    p->sagToBias = static_cast<float>(x * 0.05);
    printValue("\rpp->ZGB=%10.4f", p->sagToBias);
}

// step 0..127
static void applyInputGainStep(preamp_module* p, int step)
{
    p->inputGain = static_cast<float>(step / 127.0 * 9.999 + 0.001);
    printValue("\rINP:%10.4lf", p->inputGain);
}

static void applyOutputGainStep(preamp_module* p, int step)
{
    p->outputGain = static_cast<float>(step / 127.0 * 9.9 + 0.1);
    printValue("\rOUT:%10.4lf", p->outputGain);
}

static float unitOf(unsigned char value)
{
    return static_cast<float>(value / 127.0);
}

/* ---- controller functions (audio thread) --------------------------------- */

void ctl_biased(void* module, unsigned char value)
{
    applyBiasedSetting(static_cast<preamp_module*>(module), unitOf(value));
}

void ctl_biased_fb(void* module, unsigned char value)
{
    applyFb(static_cast<preamp_module*>(module), unitOf(value));
}

void ctl_biased_fb2(void* module, unsigned char value)
{
    applyFb2(static_cast<preamp_module*>(module), unitOf(value));
}

void ctl_biased_gfb(void* module, unsigned char value)
{
    applyGfb(static_cast<preamp_module*>(module), unitOf(value));
}

void ctl_sagtoBias(void* module, unsigned char value)
{
    applySagToBias(static_cast<preamp_module*>(module), unitOf(value));
}

void ctl_biased_fat(void* module, unsigned char value)
{
    applyCharacter(static_cast<preamp_module*>(module), value);
}

void setCleanCC(void* module, unsigned char value)
{
    static_cast<preamp_module*>(module)->clean = value < 64 ? 1 : 0;
}

void setInputGain(void* module, unsigned char value)
{
    applyInputGainStep(static_cast<preamp_module*>(module), value);
}

void setOutputGain(void* module, unsigned char value)
{
    applyOutputGainStep(static_cast<preamp_module*>(module), value);
}

/* ---- direct setters ------------------------------------------------------ */

// x limited to 0..1 (NaN counts as 0), so no setter leaves the ranges the
// controllers have.
static float unitClamp(float x)
{
    return x > 0.0f ? std::min(x, 1.0f) : 0.0f;
}

static int stepOf(float x)
{
    return static_cast<int>(unitClamp(x) * 127.0) & 0xFF;
}

void setClean(preamp_module* p, int isClean)
{
    p->clean = isClean != 0 ? 1 : 0;
}

void fsetInputGain(preamp_module* p, float x)
{
    applyInputGainStep(p, stepOf(x));
}

void fsetOutputGain(preamp_module* p, float x)
{
    applyOutputGainStep(p, stepOf(x));
}

void fctl_biased(preamp_module* p, float x)
{
    applyBiasedSetting(p, unitClamp(x));
}

void cfg_biased(preamp_module* p, float x)
{
    x = unitClamp(x);
    if (x > 0.0f)
        setBias(p, x);
}

void fctl_biased_fb(preamp_module* p, float x)
{
    applyFb(p, unitClamp(x));
}

void fctl_biased_fb2(preamp_module* p, float x)
{
    applyFb2(p, unitClamp(x));
}

void fctl_biased_gfb(preamp_module* p, float x)
{
    applyGfb(p, unitClamp(x));
}

void fctl_sagtoBias(preamp_module* p, float x)
{
    applySagToBias(p, unitClamp(x));
}

void fctl_biased_fat(preamp_module* p, float x)
{
    applyCharacter(p, stepOf(x));
}

/* ---- configuration ------------------------------------------------------- */

int ampConfig(preamp_module* p, const configfile_context* cfg)
{
    // Small enough that the single-precision loops cannot overflow to infinity.
    constexpr float m = static_cast<float>(maxConfigLevel);
    float v;
    int rv;
    if ((rv = getConfigParameter_fr("overdrive.inputgain", cfg, &v, -m, m)) != 0) {
        if (rv == 1)
            p->inputGain = v;
        return 1;
    }
    if ((rv = getConfigParameter_fr("overdrive.outputgain", cfg, &v, -m, m)) != 0) {
        if (rv == 1)
            p->outputGain = v;
        return 1;
    }
    if ((rv = getConfigParameter_fr("xov.ctl_biased_gfb", cfg, &v, -m, m)) != 0) {
        if (rv == 1) {
            p->gfb = static_cast<float>(v * -0.999);
            printValue("\rGfb=%10.4f", p->gfb);
        }
        return 1;
    }
    if ((rv = getConfigParameter_fr("xov.ctl_biased", cfg, &v, -m, m)) != 0) {
        if (rv == 1)
            applyBiasedSetting(p, v);
        return 1;
    }
    if ((rv = getConfigParameter_f("overdrive.character", cfg, &v)) != 0) {
        if (rv == 1) {
            // Limited before the conversion: any finite value maps into 0..127.
            const double c = std::clamp(std::trunc(static_cast<double>(v) * 127.0), 0.0, 127.0);
            applyCharacter(p, static_cast<int>(c));
        }
        return 1;
    }
    if ((rv = getConfigParameter_fr("xov.ctl_biased_fb", cfg, &v, 0.0f, maxLoopFeedback)) != 0) {
        if (rv == 1)
            p->fb = v;
        return 1;
    }
    if ((rv = getConfigParameter_fr("xov.ctl_biased_fb2", cfg, &v, 0.0f, maxLoopFeedback)) != 0) {
        if (rv == 1)
            p->fb2 = v;
        return 1;
    }
    // The key of this name sets the sag's decay; the controller function of the
    // same name sets how far the sag moves the bias.
    if ((rv = getConfigParameter_fr("xov.ctl_sagtobias", cfg, &v, 0.0f, maxLoopFeedback)) != 0) {
        if (rv == 1)
            p->sagFeedback = v;
        return 1;
    }
    return 0;
}

const config_doc_row* ampDoc()
{
    static const config_doc_row doc[] = {
        { "overdrive.inputgain", CFG_FLOAT, "0.3567",
          "This is how much the input signal is scaled as it enters the overdrive effect. The default value "
          "is quite hot, but the signal is also attenuated on its way to the overdrive; range [0..1]",
          "", 0, 0, 0 },
        { "overdrive.outputgain", CFG_FLOAT, "0.07873",
          "This is how much the signal is scaled as it leaves the overdrive effect. Set it as high as "
          "possible without clipping the output; range [0..1]",
          "", 0, 0, 0 },
        { "xov.ctl_biased", CFG_FLOAT, "0.5347", "bias base; range [0..1]", "", 0, 0, 0 },
        { "xov.ctl_biased_gfb", CFG_FLOAT, "0.6214", "Global [negative] feedback control; range [0..1]", "", 0, 0,
          0 },
        { "overdrive.character", CFG_FLOAT, "-", "Abstraction to set xov.ctl_biased_fb and xov.ctl_biased_fb2", "",
          0, 0, 0 },
        { "xov.ctl_biased_fb", CFG_FLOAT, "0.5821",
          "This parameter behaves somewhat like a bass tone control for the signal entering the overdrive "
          "stage. It is close to unity near 0.6; the value must be less than 1.0.",
          "", 0, 0, 0 },
        { "xov.ctl_biased_fb2", CFG_FLOAT, "0.999",
          "The same as xov.ctl_biased_fb, but for the signal leaving the overdrive stage. The value must be "
          "less than 1.0.",
          "", 0, 0, 0 },
        { "xov.ctl_sagtobias", CFG_FLOAT, "0.1880",
          "Power sag: heavy playing lowers the bias of the overdrive stage, as a sagging supply would. This "
          "sets how fast the stage recovers from the sag when the load is lifted; the value must be less "
          "than 1.0.",
          "", 0, 0, 0 },
        DOC_SENTINEL,
    };
    return doc;
}
