/*
 * Computes the engine's audio chain one sample at a time in plain scalar arithmetic, on the same
 * module structures the engine holds. A block passes in chunks through tone fragments, preamp,
 * reverb and rotary speaker, is interleaved, and then goes through the amplifier and equaliser as
 * a whole. The module steps load their state into locals or update it in place and leave it in the
 * module, so consecutive blocks must be rendered in order on the same engine and stage. Rounding
 * is part of the result: the order of the additions and the switches between float and double
 * decide the last bits.
 */
#include "ScalarReference.h"

#include "engine/overdrive.h"
#include "engine/reverb.h"
#include "engine/tonegen.h"
#include "engine/whirl.h"
#include "engine_host/engine_instance.h"
#include "engine_host/fragments.h"

#include <algorithm>
#include <cmath>
#include <cstring>

/* ---- preamp -------------------------------------------------------------- */

namespace {

// Bends the signal towards limits of 1 - biasNorm above and biasNorm - 1 below, the same curve
// mirrored. With bias 0.5 and biasNorm 0.2, u = 1 gives d = 1.5 and 1 - 0.2 - 1 / 3.25 = 0.492,
// and u = -1 gives -0.492. The two halves meet at zero only if biasNorm equals 1 - 1 / (bias² +
// 1), so both values must come from the same bias.
float transfer(float u, float bias, float biasNorm)
{
    const double n = biasNorm;
    if (u < 0.0f) {
        const float d = static_cast<float>(static_cast<double>(u) - bias);
        const float sq = d * d;
        return static_cast<float>(n + 1.0 / (static_cast<double>(sq) + 1.0) - 1.0);
    }
    const float d = static_cast<float>(static_cast<double>(u) + bias);
    const float sq = d * d;
    return static_cast<float>(1.0 - n - 1.0 / (static_cast<double>(sq) + 1.0));
}

// Clears what the signal left behind and keeps the settings. The ring positions can stay where
// they are, since rings full of zeros look the same from any position. The bias returns to its
// value without sag.
void resetSignalState(preamp_module* p)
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

void scalarOverdrive(preamp_module* p, const float* in, float* out, int count)
{
    float* const inHist = p->inputHistory;
    float* const stageHist = p->stageHistory;
    const float* const A = p->subFilterA;
    const float* const B = p->subFilterB;
    const float* const C = p->subFilterC;
    const float* const D = p->subFilterD;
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

    // Masking replaces the modulo, so both ring sizes must be powers of two and hold at least as
    // many samples as the filters look back.
    constexpr int inMask = preampInputRing - 1;
    constexpr int stageMask = preampStageRing - 1;

    for (int n = 0; n < count; ++n) {
        const float s = inputGain * in[n];
        // The sag follows loudness: a steady level a settles at a / (1 - sagFeedback) for a
        // feedback between 0 and 1. Louder input thus shifts the bias, and biasNorm has to be
        // worked out again for each sample to match it.
        sag = std::fabs(s) + sagFeedback * sag;
        bias = biasBase - sag * sagToBias;
        biasNorm = preampBiasNorm(bias);

        // The position moves before the write, so inPos names the newest sample and inPos - k the
        // one k samples ago. A negative index wraps through the mask: -1 becomes the last slot.
        inPos = (inPos + 1) & inMask;
        inHist[inPos] = s;

        // All four coefficient sets start at the newest sample, so in exact arithmetic they would
        // act as one filter with summed coefficients. They stay separate loops because float
        // additions round differently in another order.
        float h = 0.0f;
        for (int k = 0; k < preampSubTaps; ++k)
            h += A[k] * inHist[(inPos - k) & inMask];
        for (int k = 0; k < preampSubTaps - 1; ++k)
            h += B[k] * inHist[(inPos - k) & inMask];
        for (int k = 0; k < preampSubTaps - 1; ++k)
            h += C[k] * inHist[(inPos - k) & inMask];
        for (int k = 0; k < preampSubTaps - 1; ++k)
            h += D[k] * inHist[(inPos - k) & inMask];

        // Feeds back the stage output of the previous sample; the present one does not exist yet.
        h = h - gfb * last;

        // u must use the state from before the update. With the new state it would be h - (fb *
        // fbState + h), and the present sample would cancel out.
        const float u = h - fbState;
        fbState = fb * fbState + h;

        const float o = transfer(u, bias, biasNorm);

        // Removes a constant offset after the curve: for a steady o and fb2 between 0 and 1, t
        // settles and the difference v goes to 0.
        const float t = fb2 * fb2State + o;
        const float v = t - fb2State;
        fb2State = t;
        last = v;

        stagePos = (stagePos + 1) & stageMask;
        stageHist[stagePos] = v;

        // The output filter runs over the history of stage outputs, the one just stored included,
        // and the output gain is applied after it.
        float y = 0.0f;
        for (int k = 0; k < preampTaps; ++k)
            y += P[k] * stageHist[(stagePos - k) & stageMask];
        out[n] = outputGain * y;
    }

    p->inputPosition = inPos;
    p->stagePosition = stagePos;
    p->sag = sag;
    p->bias = bias;
    p->biasNorm = biasNorm;
    p->fbState = fbState;
    p->fb2State = fb2State;
    p->lastStageOutput = last;

    // One check per block is enough because a NaN or infinity in these recursions does not fade by
    // itself. After the reset the next block starts from silence.
    if (!std::isfinite(sag) || !std::isfinite(biasNorm) || !std::isfinite(fbState) || !std::isfinite(fb2State)
        || !std::isfinite(last))
        resetSignalState(p);
}

} // namespace

// In clean mode the samples pass unchanged and the overdrive state stands still. memmove allows in
// and out to overlap, and the count test keeps a negative count from turning into a huge size.
void referencePreamp(preamp_module* p, const float* in, float* out, int count)
{
    if (p->clean) {
        if (count > 0)
            memmove(out, in, static_cast<size_t>(count) * sizeof(float));
    } else {
        scalarOverdrive(p, in, out, count);
    }
}

/* ---- reverb -------------------------------------------------------------- */

namespace {

// end is exclusive: the position jumps to start on reaching it, so the slot at end is not used by
// the walk.
inline float* advanceSlot(float* p, float* start, float* end)
{
    return ++p == end ? start : p;
}

// Clears end - start + 1 floats, one more than the walk uses, and skips lines that have no buffer.
void clearReverbLines(reverb_module* r)
{
    for (int i = 0; i < reverbNumLines; ++i)
        if (r->lineBuffer[i])
            memset(r->lineBuffer[i], 0, static_cast<size_t>(r->lineEnd[i] - r->lineStart[i] + 1) * sizeof(float));
}

} // namespace

// Four delay lines run side by side and are summed, then three more follow one after the other.
// The positions live in locals during the block and are stored back at the end, so the next block
// goes on where this one stopped.
void referenceReverb(reverb_module* r, const float* in, float* out, int count)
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
        // feedback is the tail output of the previous sample, so the whole network forms a loop
        // with one sample of delay in addition to its lines.
        const float u = inputGain * x + feedback;
        isInputFinite = isInputFinite && std::isfinite(u);

        float s = 0.0f;
        for (int k = 0; k < 4; ++k) {
            // The old value has to be read before the slot is overwritten; that gap of one trip
            // round the line is the delay.
            const float d = *pos[k];
            *pos[k] = g[k] * d + u;
            pos[k] = advanceSlot(pos[k], start[k], end[k]);
            s += d;
        }

        // Each of the three serial stages stores (input + delayed) * gain and passes on delayed -
        // input. With gain 0.6 and a single input of 1, the stage first gives -1 and stores 0.6,
        // which comes out as 0.6 one trip later.
        float d = *pos[4];
        *pos[4] = (s + d) * g[4];
        pos[4] = advanceSlot(pos[4], start[4], end[4]);
        const float a = d - s;
        d = *pos[5];
        *pos[5] = (a + d) * g[5];
        pos[5] = advanceSlot(pos[5], start[5], end[5]);
        const float b = d - a;
        d = *pos[6];
        *pos[6] = (b + d) * g[6];
        pos[6] = advanceSlot(pos[6], start[6], end[6]);
        const float c = d - b;

        // Averages the new value with the previous result, which dulls the tail: a step from 0 to
        // 1 gives 0.5, 0.75, 0.875. The feedback below takes c without this smoothing.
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
        clearReverbLines(r);
        r->feedbackValue = 0.0f;
        r->smoothingValue = 0.0f;
    }
}

/* ---- rotary speaker ------------------------------------------------------ */

namespace {

// Speeds are kept in turns per sample: 60 rpm at 48000 Hz is 60 / 2880000, which is 1 / 48000.
inline double rpmToTurns(double rpm, double sampleRateHz)
{
    return rpm / (60.0 * sampleRateHz);
}

constexpr double snapTurns = 1.0 / 8192.0;

// The shorter way round the circle for angles from 0 up to 1 turn: 0.95 and 0.05 differ by 0.9,
// which gives 0.1.
inline double angleDistance(double a, double b)
{
    const double d = std::fabs(a - b);
    return d > 0.5 ? 1.0 - d : d;
}

// Angles are in turns, the three speed limits in turns per sample and the two time constants in
// seconds. A brakePos of 0 switches off both braking to an angle and parking.
struct rotor_params {
    double brakePos;
    double stopAngle;
    float brakeBelow;
    float brakeFloor;
    float parkSpeed;
    double accelerationS, decelerationS;
};

// Updates the speed once for a block of n samples and returns true when it has settled. The angle
// moves in the caller's sample loop, apart from the snap onto the stop angle.
bool stepRotor(double& speed, double& angle, int& direction, double target, const rotor_params& p,
               double sampleRateHz, size_t n)
{
    if (direction == 0)
        return true;
    bool exponential = true;
    // Braking applies just when the rotor is to stop and already turns slowly. Close to the stop
    // angle it snaps there with speed 0, and the code below then finds it settled.
    if (p.brakePos > 0 && target == 0.0 && speed > 0 && speed < p.brakeBelow) {
        if (angleDistance(angle, p.stopAngle) < snapTurns) {
            angle = p.stopAngle;
            speed = 0;
        } else {
            // h is the speed that reaches the stop angle after exactly n samples, turning forward.
            // From 0.9 to 0.25 turns with n = 128 that is 0.35 / 128. A faster rotor is held to it
            // so it does not run past, and a slower one is lifted to the floor so it does not
            // creep.
            const float h = static_cast<float>(std::fmod(p.stopAngle + 1.0 - angle, 1.0) / static_cast<float>(n));
            if (speed > h)
                speed = h;
            else if (speed < p.brakeFloor)
                speed = p.brakeFloor;
            exponential = false;
        }
    }
    if (exponential) {
        // The exponent is the block's share of the time constant, so the curve does not depend on
        // the block size. With 1 s, 48000 Hz and n = 128, g is exp(-0.00267), and the speed covers
        // about 0.27 % of the remaining gap.
        const double tau = direction > 0 ? p.accelerationS : p.decelerationS;
        const double g = std::exp(-1.0 / (tau * sampleRateHz / static_cast<double>(n)));
        speed = speed + (target - speed) * (1.0 - g);
    }
    // An exponential approach only nears its target, so the last 0.05 rpm are closed in one step
    // and direction 0 marks the rotor as settled.
    if (std::fabs(target - speed) < rpmToTurns(0.05, sampleRateHz)) {
        speed = target;
        direction = 0;
        return true;
    }
    return false;
}

// Moves a rotor that stands still at the wrong angle to its stop angle. The speed set here is
// meant for one block; the caller puts it back to 0, which the test for speed 0 needs in the next
// block. Taking the smaller speed makes the last block end on the stop angle.
bool parkRotor(double& speed, double& angle, bool settled, const rotor_params& p, size_t n)
{
    if (!(p.brakePos > 0 && settled && speed == 0.0 && angle != p.stopAngle))
        return false;
    if (angleDistance(angle, p.stopAngle) < snapTurns)
        angle = p.stopAngle;
    else
        speed = std::fmin(static_cast<double>(p.parkSpeed), std::fmod(p.stopAngle + 1.0 - angle, 1.0) / n);
    return true;
}

// The two stored values are the intermediate w of the last two samples, so y must be computed
// before they shift.
inline float runSection(whirl_biquad& s, float x)
{
    const float w = x - s.a1 * s.z1 - s.a2 * s.z2;
    const float y = s.b0 * w + s.b1 * s.z1 + s.b2 * s.z2;
    s.z2 = s.z1;
    s.z1 = w;
    return y;
}

inline float finiteOrZero(float v)
{
    return std::isfinite(v) ? v : 0.0f;
}

// A tiny negative angle such as -1e-20 rounds to exactly 1.0 after the floor is subtracted. The
// second line turns that into 0, so the result stays below one turn.
inline double wrapTurns(double a)
{
    a -= std::floor(a);
    return a < 1.0 ? a : 0.0;
}

// Adds v to the ring at a delay that depends on the angle. u = 10.25 reads three quarters of table
// entry 10 and one quarter of entry 11; a position q of 120.25 then puts 0.75 v in slot 120 and
// 0.25 v in slot 121. It adds because several paths can meet in one slot.
inline void writeRing(float* ring, const float* table, float u, float delay, int pos, float v)
{
    const float fu = std::floor(u);
    const float f = u - fu;
    const int iu = static_cast<int>(fu);
    const float d = (1.0f - f) * table[iu & whirlAngleMask] + f * table[(iu + 1) & whirlAngleMask];
    const float q = d + delay + static_cast<float>(pos);
    const float fq = std::floor(q);
    const float r = q - fq;
    const int iq = static_cast<int>(fq);
    ring[iq & whirlRingMask] += v - r * v;
    ring[(iq + 1) & whirlRingMask] += r * v;
}

// Filters the present sample and the four before it with the coefficients of the nearest angle. s
// is not in the history yet, so pushHistory must follow both taps of a reflection.
inline float hornTap(const float (*response)[whirlTaps], float u, float s, const float* h, int k)
{
    const float* c = response[static_cast<int>(std::round(u)) & whirlAngleMask];
    return c[0] * s + c[1] * h[k] + c[2] * h[(k + 1) & whirlHistoryMask] + c[3] * h[(k + 2) & whirlHistoryMask] +
           c[4] * h[(k + 3) & whirlHistoryMask];
}

// The index runs backwards, so h[k] is the newest sample and h[k + 1] the one before.
inline void pushHistory(float* h, int& k, float s)
{
    k = (k - 1) & whirlHistoryMask;
    h[k] = s;
}

// A steady signal comes out at 0.8 of its level and fast changes weaker still, so each further
// reflection is quieter and duller.
inline float smooth(float memory, float x)
{
    return static_cast<float>(0.4 * memory + 0.4 * x);
}

// Angles end up as table indexes, and casting NaN or a value beyond int's range to int is
// undefined.
inline bool isUsableAngle(double a)
{
    return std::isfinite(a) && std::fabs(a) < 4.0;
}

} // namespace

void referenceWhirlProc(whirl_module* w, const float* in, float* left, float* right, size_t n)
{
    // The rotor steps divide by n, so an empty block has to leave before them.
    if (n == 0)
        return;
    if (w->bypass) {
        for (size_t j = 0; j < n; ++j)
            left[j] = right[j] = in[j];
        return;
    }

    const double sr = w->sampleRateHz;
    // The two stop angles run opposite ways with the brake position: 0.5 gives 0.75 turns for the
    // horn and 0.25 for the drum.
    const rotor_params horn = {
        w->hornBrakePos,
        std::fmod(1.25 - w->hornBrakePos, 1.0),
        static_cast<float>(rpmToTurns(10, sr)),
        static_cast<float>(rpmToTurns(3, sr)),
        static_cast<float>(rpmToTurns(60, sr)),
        w->hornAccelerationS,
        w->hornDecelerationS,
    };
    const rotor_params drum = {
        w->drumBrakePos,
        std::fmod(w->drumBrakePos + 0.75, 1.0),
        static_cast<float>(rpmToTurns(8, sr)),
        static_cast<float>(rpmToTurns(3, sr)),
        static_cast<float>(rpmToTurns(100, sr)),
        w->drumAccelerationS,
        w->drumDecelerationS,
    };

    // Stepping comes before parking, because parkRotor acts only on a rotor that stepRotor has
    // reported as settled.
    const bool hornSettled = stepRotor(w->hornSpeed, w->hornAngle, w->hornDirection, w->hornTarget, horn, sr, n);
    const bool drumSettled = stepRotor(w->drumSpeed, w->drumAngle, w->drumDirection, w->drumTarget, drum, sr, n);
    const bool hornParking = parkRotor(w->hornSpeed, w->hornAngle, hornSettled, horn, n);
    const bool drumParking = parkRotor(w->drumSpeed, w->drumAngle, drumSettled, drum, n);

    if (!isUsableAngle(w->hornAngle) || !std::isfinite(w->hornSpeed)) {
        w->hornAngle = 0;
        w->hornSpeed = 0;
    }
    if (!isUsableAngle(w->drumAngle) || !std::isfinite(w->drumSpeed)) {
        w->drumAngle = 0;
        w->drumSpeed = 0;
    }
    double hornAngle = w->hornAngle;
    double drumAngle = w->drumAngle;
    const double hornSpeed = w->hornSpeed;
    const double drumSpeed = w->drumSpeed;
    const double factor = std::isfinite(w->hornMicAngleFactor) ? w->hornMicAngleFactor : 0.0;

    // Masking brings the stored indexes into range before the first array access.
    int pos = w->ringPos & whirlRingMask;
    int k1 = w->historyIndex[0] & whirlHistoryMask;
    int k2 = w->historyIndex[1] & whirlHistoryMask;
    int k3 = w->historyIndex[2] & whirlHistoryMask;
    float* h1 = w->history[0];
    float* h2 = w->history[1];
    float* h3 = w->history[2];
    float m1 = w->reflectionMemory[0];
    float m2 = w->reflectionMemory[1];
    float m3 = w->reflectionMemory[2];
    float m4 = w->reflectionMemory[3];

    float* hornRingL = w->ring[WHIRL_RING_HORN_L];
    float* hornRingR = w->ring[WHIRL_RING_HORN_R];
    float* drumRingL = w->ring[WHIRL_RING_DRUM_L];
    float* drumRingR = w->ring[WHIRL_RING_DRUM_R];
    const float* hornFwd = w->distance[WHIRL_HORN_FWD];
    const float* hornBwd = w->distance[WHIRL_HORN_BWD];
    const float* drumFwd = w->distance[WHIRL_DRUM_FWD];
    const float* drumBwd = w->distance[WHIRL_DRUM_BWD];
    const float(*tableA)[whirlTaps] = w->hornTableA;
    const float(*tableB)[whirlTaps] = w->hornTableB;
    const int* ho = w->pathAngleOffset;
    const int* dof = w->pathAngleOffset + 6;
    const float* he = w->hornPathDelay;
    const float* de = w->drumPathDelay;
    const float hornLevel = w->hornLevel;
    const float leakGain = w->leakGain;

    for (size_t j = 0; j < n; ++j) {
        // The small offset keeps the recursive filters out of the denormal range when the input is
        // silent.
        const float x = static_cast<float>(in[j] + 1e-14);

        const float t = runSection(w->hornSectionB, runSection(w->hornSectionA, x));
        const float leak = leakGain * t;

        // The two listening angles lie factor / 4 turns to either side, given in table steps. A
        // factor of 1 puts them half a turn apart, while 0 makes them coincide, since the 1.0 is a
        // whole turn.
        const double PL = (factor / 4.0 + hornAngle) * whirlAngles;
        const double PR = (1.0 - factor / 4.0 + hornAngle) * whirlAngles;

        // The horn reaches each side three times: directly and as two successively smoothed
        // reflections. Left and right use opposite distance and coefficient tables, and the
        // pairing swaps with each reflection.
        float u = static_cast<float>(PL + ho[0]);
        writeRing(hornRingL, hornFwd, u, he[0], pos, hornTap(tableB, u, t, h1, k1));
        u = static_cast<float>(PR + ho[1]);
        writeRing(hornRingR, hornBwd, u, he[1], pos, hornTap(tableA, u, t, h1, k1));
        pushHistory(h1, k1, t);
        // smooth needs the previous t, so m1 is replaced only afterwards; the other memories
        // follow the same order.
        const float t1 = smooth(m1, t);
        m1 = t;

        u = static_cast<float>(PL + ho[2]);
        writeRing(hornRingL, hornBwd, u, he[2], pos, hornTap(tableA, u, t1, h2, k2));
        u = static_cast<float>(PR + ho[3]);
        writeRing(hornRingR, hornFwd, u, he[3], pos, hornTap(tableB, u, t1, h2, k2));
        pushHistory(h2, k2, t1);
        const float t2 = smooth(m2, t1);
        m2 = t1;

        u = static_cast<float>(PL + ho[4]);
        writeRing(hornRingL, hornFwd, u, he[4], pos, hornTap(tableB, u, t2, h3, k3));
        u = static_cast<float>(PR + ho[5]);
        writeRing(hornRingR, hornBwd, u, he[5], pos, hornTap(tableA, u, t2, h3, k3));
        pushHistory(h3, k3, t2);

        // The drum takes the input without the horn filters and has no angle-dependent taps. Its
        // own filters act after the ring, on the sum of its paths.
        const double PD = drumAngle * whirlAngles;
        const float d1 = smooth(m3, x);
        m3 = x;
        const float d2 = smooth(m4, d1);
        m4 = d1;
        writeRing(drumRingL, drumFwd, static_cast<float>(PD + dof[0]), de[0], pos, x);
        writeRing(drumRingR, drumBwd, static_cast<float>(PD + dof[1]), de[1], pos, x);
        writeRing(drumRingL, drumBwd, static_cast<float>(PD + dof[2]), de[2], pos, d1);
        writeRing(drumRingR, drumFwd, static_cast<float>(PD + dof[3]), de[3], pos, d1);
        writeRing(drumRingL, drumFwd, static_cast<float>(PD + dof[4]), de[4], pos, d2);
        writeRing(drumRingR, drumBwd, static_cast<float>(PD + dof[5]), de[5], pos, d2);

        // The slot is read after this sample's writes, so a contribution with less than one sample
        // of delay is still heard now.
        const float drumL = runSection(w->drumSectionLeft, drumRingL[pos]);
        const float drumR = runSection(w->drumSectionRight, drumRingR[pos]);
        const float hornL = hornRingL[pos] * hornLevel;
        const float hornR = hornRingR[pos] * hornLevel;
        left[j] = (hornL + drumL) + leak;
        right[j] = (hornR + drumR) + leak;

        // Writes add to the ring, so a slot must be emptied once read or it would sound again when
        // the position comes round.
        hornRingL[pos] = 0;
        hornRingR[pos] = 0;
        drumRingL[pos] = 0;
        drumRingR[pos] = 0;
        pos = (pos + 1) & whirlRingMask;
        hornAngle = wrapTurns(hornAngle + hornSpeed);
        drumAngle = wrapTurns(drumAngle + drumSpeed);
    }

    w->ringPos = pos;
    w->historyIndex[0] = k1;
    w->historyIndex[1] = k2;
    w->historyIndex[2] = k3;
    w->hornAngle = hornAngle;
    w->drumAngle = drumAngle;

    whirl_biquad* sections[4] = { &w->hornSectionA, &w->hornSectionB, &w->drumSectionLeft, &w->drumSectionRight };
    for (whirl_biquad* s : sections) {
        s->z1 = finiteOrZero(s->z1);
        s->z2 = finiteOrZero(s->z2);
    }
    w->reflectionMemory[0] = finiteOrZero(m1);
    w->reflectionMemory[1] = finiteOrZero(m2);
    w->reflectionMemory[2] = finiteOrZero(m3);
    w->reflectionMemory[3] = finiteOrZero(m4);

    // Parking lends a speed for one block; stored as 0, it lets parkRotor work out the next step
    // afresh.
    if (hornParking)
        w->hornSpeed = 0;
    if (drumParking)
        w->drumSpeed = 0;
    if (!std::isfinite(w->hornSpeed) || !std::isfinite(w->hornAngle)) {
        w->hornSpeed = 0;
        w->hornAngle = 0;
    }
    if (!std::isfinite(w->drumSpeed) || !std::isfinite(w->drumAngle)) {
        w->drumSpeed = 0;
        w->drumAngle = 0;
    }
}

/* ---- amplifier and equaliser --------------------------------------------- */

namespace {

// Keeps the last two inputs and outputs, sums in double and rounds once to float. The older values
// must be shifted before the newer ones replace them.
inline float scalarBiquadStep(stereo_biquad_channel& c, float x)
{
    const float r = static_cast<float>(static_cast<double>(c.b0) * x + static_cast<double>(c.b1) * c.x1
                                       + static_cast<double>(c.b2) * c.x2 - static_cast<double>(c.a1) * c.y1
                                       - static_cast<double>(c.a2) * c.y2);
    c.x2 = c.x1;
    c.x1 = x;
    c.y2 = c.y1;
    c.y1 = r;
    return r;
}

// The two halves differ on purpose of the constants: 1 becomes about 0.533 and -1 about -0.511,
// while very large input tends to 0.723 and -0.791.
float softClip(float v)
{
    const float s = v > 0.0f ? 0.8f * (1.0f - std::exp(-1.2f * v)) : -0.9f * (1.0f - std::exp(0.9f * v));
    return s * (1.0f - 0.15f * s * s);
}

} // namespace

// A tone control at 5 is neutral, since 5 - 5 gives a gain of 0; at 10 the shelves get 15 and the
// middle band 10. A gain of 5 means a drive of 20, and a volume of 10 an output scale of 1.
ReferenceStereoStage::ReferenceStereoStage(int sampleRate, float gain, float bass, float mid, float treble,
                                           float volume, float cabinetCutoffHz, float cabinetQ, float eqLow,
                                           float eqMid, float eqHigh)
    : drive(gain / 5.0f * 20.0f), outScale(volume / 10.0f)
{
    const float rate = static_cast<float>(sampleRate);
    for (stereo_biquad& f : amp)
        biquadClearAll(f);
    biquadLowShelf(amp[0], 120.0f, (bass - 5.0f) * 3.0f, rate);
    biquadPeak(amp[1], 800.0f, 1.5f, (mid - 5.0f) * 2.0f, rate);
    biquadHighShelf(amp[2], 3000.0f, (treble - 5.0f) * 3.0f, rate);
    biquadLowPass(amp[3], cabinetCutoffHz, cabinetQ, rate);
    // process runs every filter in eq, so each one gets pass-through coefficients before the three
    // bands are designed.
    for (stereo_biquad& f : eq)
        biquadPassThrough(f);
    biquadLowShelf(eq[0], 120.0f, (eqLow - 5.0f) * 3.0f, rate);
    biquadPeak(eq[1], 800.0f, 1.5f, (eqMid - 5.0f) * 2.0f, rate);
    biquadHighShelf(eq[2], 3000.0f, (eqHigh - 5.0f) * 3.0f, rate);
}

// Works in place on interleaved stereo, where even samples belong to channel 0 and odd ones to
// channel 1. The amplifier finishes the whole block before the equaliser begins.
void ReferenceStereoStage::process(float* io, int frames)
{
    const size_t samples = static_cast<size_t>(frames) * 2;
    for (size_t i = 0; i < samples; ++i) {
        const int channel = static_cast<int>(i & 1);
        float y = softClip(drive * io[i]);
        for (stereo_biquad& f : amp)
            y = scalarBiquadStep(f.ch[channel], y);
        // The limit of 0.95 applies ahead of the equaliser, so a boosted band can still lift the
        // final output above it.
        io[i] = std::clamp(y * outScale, -0.95f, 0.95f);
    }
    for (stereo_biquad& f : amp)
        biquadRecoverStates(f);
    for (size_t i = 0; i < samples; ++i) {
        const int channel = static_cast<int>(i & 1);
        float y = io[i];
        for (stereo_biquad& f : eq)
            y = scalarBiquadStep(f.ch[channel], y);
        io[i] = y;
    }
    for (stereo_biquad& f : eq)
        biquadRecoverStates(f);
}

/* ---- the chain ----------------------------------------------------------- */

void referenceRenderBlock(corvanthe_engine* e, ReferenceStereoStage& stage, float* out, int frames)
{
    corvanthe_modules& m = e->modules;
    tonegen_module* t = m.tonegen;
    for (int frame = 0; frame < frames;) {
        // The chunk length affects the sound: referenceWhirlProc updates the rotor speeds once per
        // call, so other cuts would give other speeds.
        const int n = frames - frame < chunkFrames ? frames - frame : chunkFrames;
        // The rest of the last fragment stays in the engine, so the next chunk or block continues
        // without a gap.
        takeFromFragments(e->fragment_block, chunkFrames, &e->fragment_left, e->generator_block, n,
                          [t](float* fragment) { referenceGenerateFragment(t, fragment); });
        referencePreamp(m.preamp, e->generator_block, e->preamp_block, n);
        referenceReverb(m.reverb, e->preamp_block, e->reverb_block, n);
        referenceWhirlProc(m.whirl, e->reverb_block, e->rotary_left, e->rotary_right, static_cast<size_t>(n));
        float* dst = out + 2 * frame;
        for (int i = 0; i < n; ++i) {
            dst[2 * i] = e->rotary_left[i];
            dst[2 * i + 1] = e->rotary_right[i];
        }
        frame += n;
    }
    // Runs once over the finished block, so its filter states are checked per block and not per
    // chunk.
    stage.process(out, frames);
}
