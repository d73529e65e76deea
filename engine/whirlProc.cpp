// The rotary speaker's render: rotor speed steps, braking and parking once
// per call, then per sample the horn and drum paths into the delay rings.
#include "whirl.h"

#include "vectorLanes.h"
#include "whirlLanes.h"

#include <immintrin.h>

#include <cmath>

namespace {

// Rotor speeds in turns per sample for x RPM.
inline double rpmToTurns(double rpm, double sampleRateHz)
{
    return rpm / (60.0 * sampleRateHz);
}

// Half an angle step of the 2^13 grid: close enough to snap to a stop angle.
constexpr double snapTurns = 1.0 / 8192.0;

// Distance between two angles in turns, across the 0/1 seam as well: a
// rotor creeping up to 1.0 has reached a stop angle of 0.
inline double angleDistance(double a, double b)
{
    const double d = std::fabs(a - b);
    return d > 0.5 ? 1.0 - d : d;
}

struct rotor_params {
    double brakePos;
    double stopAngle;
    float brakeBelow;   // braking takes over below this speed
    float brakeFloor;   // and keeps at least this speed
    float parkSpeed;    // the speed that moves a standing rotor to its stop
    double accelerationS, decelerationS;
};

// One speed step; true when the rotor counts as settled in this call.
bool stepRotor(double& speed, double& angle, int& direction, double target, const rotor_params& p,
               double sampleRateHz, size_t n)
{
    if (direction == 0)
        return true;
    bool exponential = true;
    if (p.brakePos > 0 && target == 0.0 && speed > 0 && speed < p.brakeBelow) {
        if (angleDistance(angle, p.stopAngle) < snapTurns) {
            angle = p.stopAngle;
            speed = 0;
        } else {
            // The speed that brings the rotor to the stop angle at the end of this call.
            const float h = static_cast<float>(std::fmod(p.stopAngle + 1.0 - angle, 1.0) / static_cast<float>(n));
            if (speed > h)
                speed = h;
            else if (speed < p.brakeFloor)
                speed = p.brakeFloor;
            exponential = false;
        }
    }
    if (exponential) {
        const double tau = direction > 0 ? p.accelerationS : p.decelerationS;
        const double g = std::exp(-1.0 / (tau * sampleRateHz / static_cast<double>(n)));
        speed = speed + (target - speed) * (1.0 - g);
    }
    if (std::fabs(target - speed) < rpmToTurns(0.05, sampleRateHz)) {
        speed = target;
        direction = 0;
        return true;
    }
    return false;
}

// A settled, braked rotor standing away from its stop angle moves there at
// a gentle speed for this call. True when the rotor is parking.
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

// Angle in turns kept in 0 <= a < 1, also after a negative step.
inline double wrapTurns(double a)
{
    a -= std::floor(a);
    return a < 1.0 ? a : 0.0;
}

// The same for the next angle of a turning rotor, a + step: usually still
// inside the turn or one turn on (where subtracting 1 is exact), so the
// rounding leaves the per-sample chain.
inline double nextAngle(double a, double step)
{
    const double c = a + step;
    if (c > 0.0 && c < 1.0)
        return c;
    if (c >= 1.0 && c < 2.0)
        return c - 1.0;
    return wrapTurns(c);
}

// A position is used as a float; far beyond the table it would lose the
// fraction and overflow the integer conversion.
inline bool isUsableAngle(double a)
{
    return std::isfinite(a) && std::fabs(a) < 4.0;
}

/* ---- block rendering ------------------------------------------------------
 * The render runs in blocks. Per block, first the serial parts sample by
 * sample (horn filters, rotor angles), then the reflection smoothers, then
 * each path's arithmetic four samples at a time, or eight with AVX2 (angle
 * position, distance interpolation, ring slot and fraction, horn response;
 * whirlLanes.h),
 * then the ring writes in the per-sample order (path 0 to 11 for sample j
 * before sample j + 1, each slot read and cleared after its sample's
 * writes), with the drum filters and the outputs. Every value is computed
 * with the same operations in the same order as sample by sample. */

constexpr int blockFrames = 64;  // a multiple of the eight wide lanes
constexpr int historyFrames = 4;  // horn samples before the block the response reads
constexpr int signalStart = 8;    // where a block starts in its signal buffer: one wide vector in
constexpr int numPaths = 12;

// The angle base of a path: horn left, horn right (microphone angle apart),
// drum.
enum path_base { BASE_HORN_L, BASE_HORN_R, BASE_DRUM };
// The signal a path carries: the filtered horn signal and its two smoothed
// reflections, the drum input and its two.
enum path_signal { SIGNAL_HORN, SIGNAL_HORN_1, SIGNAL_HORN_2, SIGNAL_DRUM, SIGNAL_DRUM_1, SIGNAL_DRUM_2 };
enum path_response { RESPONSE_NONE, RESPONSE_A, RESPONSE_B };

struct path_route {
    int ring;  // whirlRing
    int distance;  // whirlDistanceTable
    path_base base;
    path_signal signal;
    path_response response;
};

// In the order of the ring writes; horn paths first, then drum paths, each
// as left direct, right direct, left/right first, left/right second reflection.
const path_route routes[numPaths] = {
    { WHIRL_RING_HORN_L, WHIRL_HORN_FWD, BASE_HORN_L, SIGNAL_HORN, RESPONSE_B },
    { WHIRL_RING_HORN_R, WHIRL_HORN_BWD, BASE_HORN_R, SIGNAL_HORN, RESPONSE_A },
    { WHIRL_RING_HORN_L, WHIRL_HORN_BWD, BASE_HORN_L, SIGNAL_HORN_1, RESPONSE_A },
    { WHIRL_RING_HORN_R, WHIRL_HORN_FWD, BASE_HORN_R, SIGNAL_HORN_1, RESPONSE_B },
    { WHIRL_RING_HORN_L, WHIRL_HORN_FWD, BASE_HORN_L, SIGNAL_HORN_2, RESPONSE_B },
    { WHIRL_RING_HORN_R, WHIRL_HORN_BWD, BASE_HORN_R, SIGNAL_HORN_2, RESPONSE_A },
    { WHIRL_RING_DRUM_L, WHIRL_DRUM_FWD, BASE_DRUM, SIGNAL_DRUM, RESPONSE_NONE },
    { WHIRL_RING_DRUM_R, WHIRL_DRUM_BWD, BASE_DRUM, SIGNAL_DRUM, RESPONSE_NONE },
    { WHIRL_RING_DRUM_L, WHIRL_DRUM_BWD, BASE_DRUM, SIGNAL_DRUM_1, RESPONSE_NONE },
    { WHIRL_RING_DRUM_R, WHIRL_DRUM_FWD, BASE_DRUM, SIGNAL_DRUM_1, RESPONSE_NONE },
    { WHIRL_RING_DRUM_L, WHIRL_DRUM_FWD, BASE_DRUM, SIGNAL_DRUM_2, RESPONSE_NONE },
    { WHIRL_RING_DRUM_R, WHIRL_DRUM_BWD, BASE_DRUM, SIGNAL_DRUM_2, RESPONSE_NONE },
};

// The work buffers of one block; the horn signals keep the four samples
// before the block in front, for the horn response.
struct block_buffers {
    alignas(32) double base[3][blockFrames];  // angle positions by path_base, in table steps
    alignas(32) float signal[6][signalStart + blockFrames];  // by path_signal; sample j at signalStart + j
    alignas(32) unsigned slot[numPaths][blockFrames];      // ring slot of the delay's integer part
    // Per sample the share added to the slot, then the one added to the slot after it.
    alignas(32) float shares[numPaths][2 * blockFrames];
};

// Two neighbouring floats by the unaligned 64-bit moves: a ring slot is only
// as aligned as a float.
inline __m128 loadSlotPair(const float* p)
{
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
inline void storeSlotPair(float* p, __m128 v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v)); }

// The horn history ring (newest at k) as the samples before a block, oldest first.
void historyBefore(const float* h, int k, float* before)
{
    for (int i = 0; i < historyFrames; ++i)
        before[historyFrames - 1 - i] = h[(k + i) & whirlHistoryMask];
}

// Pushes the block's samples into the history ring as sample-by-sample
// pushes would: only the last eight can remain.
void pushHistory(float* h, int& k, const float* s, int m)
{
    const int first = m > whirlHistorySize ? m - whirlHistorySize : 0;
    k = (k - first) & whirlHistoryMask;
    for (int j = first; j < m; ++j) {
        k = (k - 1) & whirlHistoryMask;
        h[k] = s[j];
    }
}

struct render_state {
    double hornAngle, drumAngle;
    double hornSpeed, drumSpeed;
    double leftBase, rightBase;  // horn angle offsets of the microphones, turns
    int pos;
    int historyIndex[3];
    float memory[4];  // reflection smoothers, as reflectionMemory
    whirl_biquad hornA, hornB, drumLeft, drumRight;
};

struct outputs {
    float *left, *right, *hornLeft, *hornRight, *drumLeft, *drumRight;
};

void renderBlock(whirl_module* w, render_state& st, block_buffers& b, const float* in, const outputs& out, int m)
{
    const int lanes = (m + 7) & ~7;
    float* const horn = b.signal[SIGNAL_HORN] + signalStart;
    float* const drum = b.signal[SIGNAL_DRUM] + signalStart;
    double hornAngle = st.hornAngle;
    double drumAngle = st.drumAngle;
    for (int j = 0; j < m; ++j) {
        // The tiny offset keeps the filters out of denormal numbers.
        const float x = static_cast<float>(in[j] + 1e-14);
        drum[j] = x;
        horn[j] = runSection(st.hornB, runSection(st.hornA, x));
        b.base[BASE_HORN_L][j] = (st.leftBase + hornAngle) * whirlAngles;
        b.base[BASE_HORN_R][j] = (st.rightBase + hornAngle) * whirlAngles;
        b.base[BASE_DRUM][j] = drumAngle * whirlAngles;
        hornAngle = nextAngle(hornAngle, st.hornSpeed);
        drumAngle = nextAngle(drumAngle, st.drumSpeed);
    }
    for (int j = m; j < lanes; ++j) {
        drum[j] = horn[j] = 0.0f;
        for (double* base : b.base)
            base[j] = 0.0;
    }

    float* const horn1 = b.signal[SIGNAL_HORN_1] + signalStart;
    float* const horn2 = b.signal[SIGNAL_HORN_2] + signalStart;
    float* const drum1 = b.signal[SIGNAL_DRUM_1] + signalStart;
    float* const drum2 = b.signal[SIGNAL_DRUM_2] + signalStart;
    const auto smoothing = wideLanes ? whirlSmoothBlockWide : whirlSmoothBlock;
    smoothing(horn, st.memory[0], horn1, lanes);
    smoothing(horn1, st.memory[1], horn2, lanes);
    smoothing(drum, st.memory[2], drum1, lanes);
    smoothing(drum1, st.memory[3], drum2, lanes);
    historyBefore(w->history[0], st.historyIndex[0], horn - historyFrames);
    historyBefore(w->history[1], st.historyIndex[1], horn1 - historyFrames);
    historyBefore(w->history[2], st.historyIndex[2], horn2 - historyFrames);

    const float* const responses[3] = { nullptr, w->hornTableA[0], w->hornTableB[0] };
    const float pathDelay[numPaths] = { w->hornPathDelay[0], w->hornPathDelay[1], w->hornPathDelay[2],
                                        w->hornPathDelay[3], w->hornPathDelay[4], w->hornPathDelay[5],
                                        w->drumPathDelay[0], w->drumPathDelay[1], w->drumPathDelay[2],
                                        w->drumPathDelay[3], w->drumPathDelay[4], w->drumPathDelay[5] };
    const auto compute = !wideLanes ? whirlComputePath : tableWindows ? whirlComputePathWindowed : whirlComputePathWide;
    for (int p = 0; p < numPaths; ++p) {
        const path_route& r = routes[p];
        const path_setup setup = { b.base[r.base],       static_cast<double>(w->pathAngleOffset[p]),
                                   w->distance[r.distance], pathDelay[p],
                                   responses[r.response],  b.signal[r.signal] + signalStart,
                                   w->hornColumns[0],      r.response == RESPONSE_B };
        compute(setup, st.pos, lanes, b.slot[p], b.shares[p]);
    }

    // The drum filters and the outputs ride along with the ring writes: their
    // recursions wait on one another, the writes on memory.
    const float hornLevel = w->hornLevel;
    const float leakGain = w->leakGain;
    int pos = st.pos;
    float* const hornRingL = w->ring[WHIRL_RING_HORN_L];
    float* const hornRingR = w->ring[WHIRL_RING_HORN_R];
    float* const drumRingL = w->ring[WHIRL_RING_DRUM_L];
    float* const drumRingR = w->ring[WHIRL_RING_DRUM_R];
    for (int j = 0; j < m; ++j) {
#pragma GCC unroll 12
        for (int p = 0; p < numPaths; ++p) {
            float* const ring = w->ring[routes[p].ring];
            const unsigned s = b.slot[p][j];
            // Both shares in one load.
            const __m128 shares = loadSlotPair(b.shares[p] + 2 * j);
            if (s != whirlRingMask) {
                // The slot and the next in one load and one store: the loop
                // is bound by its memory accesses.
                storeSlotPair(ring + s, _mm_add_ps(loadSlotPair(ring + s), shares));
            } else {
                ring[s] += _mm_cvtss_f32(shares);
                ring[0] += _mm_cvtss_f32(_mm_movehdup_ps(shares));
            }
        }
        const float leak = leakGain * horn[j];
        const float drumL = runSection(st.drumLeft, drumRingL[pos]);
        const float drumR = runSection(st.drumRight, drumRingR[pos]);
        const float hornL = hornRingL[pos] * hornLevel;
        const float hornR = hornRingR[pos] * hornLevel;
        hornRingL[pos] = 0;
        hornRingR[pos] = 0;
        drumRingL[pos] = 0;
        drumRingR[pos] = 0;
        pos = (pos + 1) & whirlRingMask;
        if (out.left)
            out.left[j] = (hornL + drumL) + leak;
        if (out.right)
            out.right[j] = (hornR + drumR) + leak;
        if (out.hornLeft)
            out.hornLeft[j] = hornL + leak;
        if (out.hornRight)
            out.hornRight[j] = hornR + leak;
        if (out.drumLeft)
            out.drumLeft[j] = drumL;
        if (out.drumRight)
            out.drumRight[j] = drumR;
    }

    pushHistory(w->history[0], st.historyIndex[0], horn, m);
    pushHistory(w->history[1], st.historyIndex[1], horn1, m);
    pushHistory(w->history[2], st.historyIndex[2], horn2, m);
    st.memory[0] = horn[m - 1];
    st.memory[1] = horn1[m - 1];
    st.memory[2] = drum[m - 1];
    st.memory[3] = drum1[m - 1];
    st.pos = pos;
    st.hornAngle = hornAngle;
    st.drumAngle = drumAngle;
}

// Output pointers moved on by a number of samples; null stays null.
float* advanced(float* p, size_t by)
{
    return p ? p + by : nullptr;
}

} // namespace

static void bypassCopy(const float* in, float* left, float* right, float* hornLeft, float* hornRight,
                       float* drumLeft, float* drumRight, size_t n)
{
    for (size_t j = 0; j < n; ++j) {
        const float x = in[j];
        if (left)
            left[j] = x;
        if (right)
            right[j] = x;
        if (hornLeft)
            hornLeft[j] = x;
        if (hornRight)
            hornRight[j] = x;
        if (drumLeft)
            drumLeft[j] = 0.0f;
        if (drumRight)
            drumRight[j] = 0.0f;
    }
}

void whirlProc2(whirl_module* w, const float* in, float* left, float* right, float* hornLeft, float* hornRight,
                float* drumLeft, float* drumRight, size_t n)
{
    if (n == 0)
        return;
    if (w->bypass) {
        bypassCopy(in, left, right, hornLeft, hornRight, drumLeft, drumRight, n);
        return;
    }

    const double sr = w->sampleRateHz;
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

    const bool hornSettled = stepRotor(w->hornSpeed, w->hornAngle, w->hornDirection, w->hornTarget, horn, sr, n);
    const bool drumSettled = stepRotor(w->drumSpeed, w->drumAngle, w->drumDirection, w->drumTarget, drum, sr, n);
    const bool hornParking = parkRotor(w->hornSpeed, w->hornAngle, hornSettled, horn, n);
    const bool drumParking = parkRotor(w->drumSpeed, w->drumAngle, drumSettled, drum, n);

    // Speeds stay fixed for the call. A rotor state broken from outside
    // starts again from rest at angle 0 rather than indexing with garbage.
    if (!isUsableAngle(w->hornAngle) || !std::isfinite(w->hornSpeed)) {
        w->hornAngle = 0;
        w->hornSpeed = 0;
    }
    if (!isUsableAngle(w->drumAngle) || !std::isfinite(w->drumSpeed)) {
        w->drumAngle = 0;
        w->drumSpeed = 0;
    }
    const double factor = std::isfinite(w->hornMicAngleFactor) ? w->hornMicAngleFactor : 0.0;

    render_state st;
    st.hornAngle = w->hornAngle;
    st.drumAngle = w->drumAngle;
    st.hornSpeed = w->hornSpeed;
    st.drumSpeed = w->drumSpeed;
    st.leftBase = factor / 4.0;
    st.rightBase = 1.0 - factor / 4.0;
    st.pos = w->ringPos & whirlRingMask;
    for (int i = 0; i < 3; ++i)
        st.historyIndex[i] = w->historyIndex[i] & whirlHistoryMask;
    for (int i = 0; i < 4; ++i)
        st.memory[i] = w->reflectionMemory[i];
    st.hornA = w->hornSectionA;
    st.hornB = w->hornSectionB;
    st.drumLeft = w->drumSectionLeft;
    st.drumRight = w->drumSectionRight;

    block_buffers b;
    for (size_t done = 0; done < n; done += blockFrames) {
        const int m = static_cast<int>(n - done < blockFrames ? n - done : blockFrames);
        const outputs out = { advanced(left, done),     advanced(right, done),    advanced(hornLeft, done),
                              advanced(hornRight, done), advanced(drumLeft, done), advanced(drumRight, done) };
        renderBlock(w, st, b, in + done, out, m);
    }

    w->ringPos = st.pos;
    for (int i = 0; i < 3; ++i)
        w->historyIndex[i] = st.historyIndex[i];
    w->hornAngle = st.hornAngle;
    w->drumAngle = st.drumAngle;

    // A NaN that entered the recursive memories would stay there for good;
    // the rings and history rings let it pass on their own.
    whirl_biquad* sections[4] = { &w->hornSectionA, &w->hornSectionB, &w->drumSectionLeft, &w->drumSectionRight };
    const whirl_biquad* rendered[4] = { &st.hornA, &st.hornB, &st.drumLeft, &st.drumRight };
    for (int i = 0; i < 4; ++i) {
        *sections[i] = *rendered[i];
        sections[i]->z1 = finiteOrZero(sections[i]->z1);
        sections[i]->z2 = finiteOrZero(sections[i]->z2);
    }
    for (int i = 0; i < 4; ++i)
        w->reflectionMemory[i] = finiteOrZero(st.memory[i]);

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

void whirlProc(whirl_module* w, const float* in, float* left, float* right, size_t n)
{
    whirlProc2(w, in, left, right, nullptr, nullptr, nullptr, nullptr, n);
}

void whirlProc3(whirl_module* w, const float* in, float* left, float* right, float* drumLeft, float* drumRight,
                size_t n)
{
    if (!left || !right || !drumLeft || !drumRight)
        return;
    whirlProc2(w, in, nullptr, nullptr, left, right, drumLeft, drumRight, n);
    const float* g = w->widthGains;
    for (size_t j = 0; j < n; ++j) {
        const float hl = left[j], hr = right[j], dl = drumLeft[j], dr = drumRight[j];
        left[j] = hl * g[1] + hr * g[3] + dl * g[0] + dr * g[2];
        right[j] = hl * g[5] + hr * g[7] + dl * g[4] + dr * g[6];
    }
}
