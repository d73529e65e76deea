// The rotary speaker's render: rotor speed steps, braking and parking once
// per call, then per sample the horn and drum paths into the delay rings.
#include "whirl.h"

#include "vectorLanes.h"

#include <immintrin.h>

#include <algorithm>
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

inline float smooth(float memory, float x)
{
    return static_cast<float>(0.4 * memory + 0.4 * x);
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
 * position, distance interpolation, ring slot and fraction, horn response),
 * then the ring writes in the per-sample order (path 0 to 11 for sample j
 * before sample j + 1, each slot read and cleared after its sample's
 * writes), with the drum filters and the outputs. Every value is computed
 * with the same operations in the same order as sample by sample. */

constexpr int blockFrames = 64;  // a multiple of the eight wide lanes
constexpr int historyFrames = 4;  // horn samples before the block the response reads
constexpr int signalStart = 8;    // where a block starts in its signal buffer: one wide vector in
constexpr int numPaths = 12;
static_assert(whirlTaps == 5, "a horn row's first entry is found as 4 row + row");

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

// std::round on four lanes: halves away from zero. u - trunc(u) is exact.
inline __m128 roundHalfAway(__m128 u)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 t = _mm_round_ps(u, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m128 away = _mm_cmpge_ps(_mm_andnot_ps(sign, _mm_sub_ps(u, t)), _mm_set1_ps(0.5f));
    return _mm_add_ps(t, _mm_and_ps(away, _mm_or_ps(_mm_set1_ps(1.0f), _mm_and_ps(u, sign))));
}

// Two pairs of neighbouring table entries, a0 a1 b0 b1.
inline __m128 loadPairs(const float* a, const float* b)
{
    const __m128 low = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a));
    return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(b));
}

// The lanes' table indices, to address the table one lane at a time.
struct lane_indices {
    alignas(16) unsigned i[4];
    void set(__m128i v) { _mm_store_si128(reinterpret_cast<__m128i*>(i), v); }
};

// The five-tap response at the rows (first entries given as float offsets
// into the table) at four lanes over the signal s (sample j at s[0], j - 1
// at s[-1], ..), summed from the newest sample on.
inline __m128 hornResponse(const float* table, const lane_indices& row, const float* s)
{
    const float* r0 = table + row.i[0];
    const float* r1 = table + row.i[1];
    const float* r2 = table + row.i[2];
    const float* r3 = table + row.i[3];
    __m128 c0 = _mm_loadu_ps(r0);
    __m128 c1 = _mm_loadu_ps(r1);
    __m128 c2 = _mm_loadu_ps(r2);
    __m128 c3 = _mm_loadu_ps(r3);
    _MM_TRANSPOSE4_PS(c0, c1, c2, c3);
    const __m128 c4 = _mm_setr_ps(r0[4], r1[4], r2[4], r3[4]);
    __m128 y = _mm_mul_ps(c0, _mm_loadu_ps(s));
    y = _mm_add_ps(y, _mm_mul_ps(c1, _mm_loadu_ps(s - 1)));
    y = _mm_add_ps(y, _mm_mul_ps(c2, _mm_loadu_ps(s - 2)));
    y = _mm_add_ps(y, _mm_mul_ps(c3, _mm_loadu_ps(s - 3)));
    return _mm_add_ps(y, _mm_mul_ps(c4, _mm_loadu_ps(s - 4)));
}

struct path_setup {
    const double* base;
    double angleOffset;  // table steps
    const float* distance;
    float delay;  // samples
    const float* response;  // rows of whirlTaps entries; null for a drum path
    const float* signal;  // sample j at signal[j]
    const float* columns;  // the response by column (hornColumns)
    bool mirrored;  // the response is table B: row r is column entry 16383 - r
};

// One path over the block: per sample the ring slot and the two shares of
// the value it writes there, m rounded up to whole lanes.
void computePath(const path_setup& p, int pos, int m, unsigned* slot, float* shares)
{
    // In locals: the stores below could otherwise alias the setup.
    const double* const base = p.base;
    const float* const distance = p.distance;
    const float* const response = p.response;
    const float* const signal = p.signal;
    const __m128d offset = _mm_set1_pd(p.angleOffset);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 delay = _mm_set1_ps(p.delay);
    const __m128i angleMask = _mm_set1_epi32(whirlAngleMask);
    const __m128i ringMask = _mm_set1_epi32(whirlRingMask);
    __m128i position = _mm_add_epi32(_mm_set1_epi32(pos), _mm_setr_epi32(0, 1, 2, 3));
    for (int j = 0; j < m; j += 4) {
        const __m128 u = _mm_movelh_ps(_mm_cvtpd_ps(_mm_add_pd(_mm_load_pd(base + j), offset)),
                                       _mm_cvtpd_ps(_mm_add_pd(_mm_load_pd(base + j + 2), offset)));
        const __m128 fu = _mm_floor_ps(u);
        const __m128 f = _mm_sub_ps(u, fu);
        lane_indices index;
        index.set(_mm_and_si128(_mm_cvttps_epi32(fu), angleMask));
        const __m128 pairs01 = loadPairs(distance + index.i[0], distance + index.i[1]);
        const __m128 pairs23 = loadPairs(distance + index.i[2], distance + index.i[3]);
        const __m128 here = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 next = _mm_shuffle_ps(pairs01, pairs23, _MM_SHUFFLE(3, 1, 3, 1));
        const __m128 d = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(one, f), here), _mm_mul_ps(f, next));

        const __m128 q = _mm_add_ps(_mm_add_ps(d, delay), _mm_cvtepi32_ps(_mm_and_si128(position, ringMask)));
        position = _mm_add_epi32(position, _mm_set1_epi32(4));
        const __m128 fq = _mm_floor_ps(q);
        const __m128 r = _mm_sub_ps(q, fq);
        const __m128i iq = _mm_cvttps_epi32(fq);
        _mm_store_si128(reinterpret_cast<__m128i*>(slot + j), _mm_and_si128(iq, ringMask));

        __m128 v;
        if (response) {
            const __m128i row = _mm_and_si128(_mm_cvttps_epi32(roundHalfAway(u)), angleMask);
            lane_indices first;
            first.set(_mm_add_epi32(_mm_slli_epi32(row, 2), row));  // whirlTaps entries a row
            v = hornResponse(response, first, signal + j);
        } else {
            v = _mm_loadu_ps(signal + j);
        }
        const __m128 rv = _mm_mul_ps(r, v);
        const __m128 nearShare = _mm_sub_ps(v, rv);
        _mm_store_ps(shares + 2 * j, _mm_unpacklo_ps(nearShare, rv));
        _mm_store_ps(shares + 2 * j + 4, _mm_unpackhi_ps(nearShare, rv));
    }
}

// The same eight samples at a time, where the processor has AVX2: every
// lane computes exactly what computePath's lanes compute.
#define WHIRL_WIDE __attribute__((target("avx2")))

WHIRL_WIDE inline __m256 joinHalves(__m128 low, __m128 high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

WHIRL_WIDE inline __m256 roundHalfAwayWide(__m256 u)
{
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 t = _mm256_round_ps(u, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256 away = _mm256_cmp_ps(_mm256_andnot_ps(sign, _mm256_sub_ps(u, t)), _mm256_set1_ps(0.5f), _CMP_GE_OQ);
    return _mm256_add_ps(t, _mm256_and_ps(away, _mm256_or_ps(_mm256_set1_ps(1.0f), _mm256_and_ps(u, sign))));
}

// Two neighbouring floats by the unaligned 64-bit moves: a ring slot is only
// as aligned as a float.
inline __m128 loadSlotPair(const float* p)
{
    return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
inline void storeSlotPair(float* p, __m128 v) { _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v)); }

// Near and far shares of eight samples, interleaved by sample.
WHIRL_WIDE inline void storeShares(float* shares, __m256 nearShare, __m256 farShare)
{
    const __m256 low = _mm256_unpacklo_ps(nearShare, farShare);   // samples 0, 1, 4, 5
    const __m256 high = _mm256_unpackhi_ps(nearShare, farShare);  // samples 2, 3, 6, 7
    _mm256_store_ps(shares, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_store_ps(shares + 8, _mm256_permute2f128_ps(low, high, 0x31));
}

// The steps both eight-lane forms share, inlined into each, so that each
// form's own target and contraction settings apply to them.
#define WHIRL_WIDE_STEP WHIRL_WIDE __attribute__((always_inline)) inline

// The five-tap response with the taps' coefficients by lane over the signal
// s (sample j at s[0]), summed from the newest sample on.
WHIRL_WIDE_STEP __m256 fiveTaps(__m256 c0, __m256 c1, __m256 c2, __m256 c3, __m256 c4, const float* s)
{
    __m256 y = _mm256_mul_ps(c0, _mm256_loadu_ps(s));
    y = _mm256_add_ps(y, _mm256_mul_ps(c1, _mm256_loadu_ps(s - 1)));
    y = _mm256_add_ps(y, _mm256_mul_ps(c2, _mm256_loadu_ps(s - 2)));
    y = _mm256_add_ps(y, _mm256_mul_ps(c3, _mm256_loadu_ps(s - 3)));
    return _mm256_add_ps(y, _mm256_mul_ps(c4, _mm256_loadu_ps(s - 4)));
}

struct wide_lane_indices {
    alignas(32) unsigned i[8];
    WHIRL_WIDE void set(__m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(i), v); }
};

// Rows 0..3 in the low halves and 4..7 in the high halves, transposed half
// by half as hornResponse does.
WHIRL_WIDE inline __m256 hornResponseWide(const float* table, const wide_lane_indices& row, const float* s)
{
    const float* r[8];
    for (int l = 0; l < 8; ++l)
        r[l] = table + row.i[l];
    __m256 c0 = joinHalves(_mm_loadu_ps(r[0]), _mm_loadu_ps(r[4]));
    __m256 c1 = joinHalves(_mm_loadu_ps(r[1]), _mm_loadu_ps(r[5]));
    __m256 c2 = joinHalves(_mm_loadu_ps(r[2]), _mm_loadu_ps(r[6]));
    __m256 c3 = joinHalves(_mm_loadu_ps(r[3]), _mm_loadu_ps(r[7]));
    const __m256 t0 = _mm256_unpacklo_ps(c0, c1);
    const __m256 t1 = _mm256_unpacklo_ps(c2, c3);
    const __m256 t2 = _mm256_unpackhi_ps(c0, c1);
    const __m256 t3 = _mm256_unpackhi_ps(c2, c3);
    c0 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    c1 = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    c2 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    c3 = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
    const __m256 c4 = _mm256_setr_ps(r[0][4], r[1][4], r[2][4], r[3][4], r[4][4], r[5][4], r[6][4], r[7][4]);
    return fiveTaps(c0, c1, c2, c3, c4, s);
}

// Eight samples' angle positions, base + offset rounded to float.
WHIRL_WIDE_STEP __m256 anglesAt(const double* base, __m256d offset)
{
    return joinHalves(_mm256_cvtpd_ps(_mm256_add_pd(_mm256_load_pd(base), offset)),
                      _mm256_cvtpd_ps(_mm256_add_pd(_mm256_load_pd(base + 4), offset)));
}

// The distance entries at the lanes' indices and after them, a pair of
// neighbours a load.
WHIRL_WIDE_STEP void distancePairs(const float* table, __m256i index, __m256& here, __m256& next)
{
    wide_lane_indices ix;
    ix.set(index);
    const float* const t = table;
    const __m256 pairsA = joinHalves(loadPairs(t + ix.i[0], t + ix.i[1]), loadPairs(t + ix.i[4], t + ix.i[5]));
    const __m256 pairsB = joinHalves(loadPairs(t + ix.i[2], t + ix.i[3]), loadPairs(t + ix.i[6], t + ix.i[7]));
    here = _mm256_shuffle_ps(pairsA, pairsB, _MM_SHUFFLE(2, 0, 2, 0));
    next = _mm256_shuffle_ps(pairsA, pairsB, _MM_SHUFFLE(3, 1, 3, 1));
}

// From the interpolated distance on: each lane's ring slot, stored, and the
// fraction of the delay beyond it; the positions move on by eight.
WHIRL_WIDE_STEP __m256 ringSlots(__m256 f, __m256 here, __m256 next, __m256 delay, __m256i& position, unsigned* slot)
{
    const __m256i ringMask = _mm256_set1_epi32(whirlRingMask);
    const __m256 d = _mm256_add_ps(_mm256_mul_ps(_mm256_sub_ps(_mm256_set1_ps(1.0f), f), here), _mm256_mul_ps(f, next));
    const __m256 q = _mm256_add_ps(_mm256_add_ps(d, delay), _mm256_cvtepi32_ps(_mm256_and_si256(position, ringMask)));
    position = _mm256_add_epi32(position, _mm256_set1_epi32(8));
    const __m256 fq = _mm256_floor_ps(q);
    _mm256_store_si256(reinterpret_cast<__m256i*>(slot), _mm256_and_si256(_mm256_cvttps_epi32(fq), ringMask));
    return _mm256_sub_ps(q, fq);
}

// The horn response's row for each lane: the angle position rounded half away.
WHIRL_WIDE_STEP __m256i responseRows(__m256 u)
{
    return _mm256_and_si256(_mm256_cvttps_epi32(roundHalfAwayWide(u)), _mm256_set1_epi32(whirlAngleMask));
}

// The horn response at the lanes' rows of the row-major table.
WHIRL_WIDE_STEP __m256 hornResponseAtRows(const float* table, __m256i row, const float* s)
{
    wide_lane_indices first;
    first.set(_mm256_add_epi32(_mm256_slli_epi32(row, 2), row));  // whirlTaps entries a row
    return hornResponseWide(table, first, s);
}

// The value v split at fraction r into the slot's share and the next's.
WHIRL_WIDE_STEP void splitShares(__m256 r, __m256 v, float* shares)
{
    const __m256 rv = _mm256_mul_ps(r, v);
    storeShares(shares, _mm256_sub_ps(v, rv), rv);
}

WHIRL_WIDE void computePathWide(const path_setup& p, int pos, int m, unsigned* slot, float* shares)
{
    // In locals: the stores below could otherwise alias the setup.
    const double* const base = p.base;
    const float* const distance = p.distance;
    const float* const response = p.response;
    const float* const signal = p.signal;
    const __m256d offset = _mm256_set1_pd(p.angleOffset);
    const __m256 delay = _mm256_set1_ps(p.delay);
    const __m256i angleMask = _mm256_set1_epi32(whirlAngleMask);
    __m256i position = _mm256_add_epi32(_mm256_set1_epi32(pos), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    for (int j = 0; j < m; j += 8) {
        const __m256 u = anglesAt(base + j, offset);
        const __m256 fu = _mm256_floor_ps(u);
        __m256 here, next;
        distancePairs(distance, _mm256_and_si256(_mm256_cvttps_epi32(fu), angleMask), here, next);
        const __m256 r = ringSlots(_mm256_sub_ps(u, fu), here, next, delay, position, slot + j);
        const __m256 v = response ? hornResponseAtRows(response, responseRows(u), signal + j) : _mm256_loadu_ps(signal + j);
        splitShares(r, v, shares + 2 * j);
    }
}

// The wide form again, where AVX-512 lets eight lanes take their table
// entries from a window of 32 neighbouring ones by two permutes in place of
// eight loads and the shuffles around them. A lane outside the window (a
// fast rotor, the table's seam) sends the whole vector the wide form's way.
// Fused multiply-adds would round differently from the other forms: GCC
// fuses across the inlined intrinsics once the target has them, clang only
// within one expression.
#if defined(__clang__)
#define WHIRL_WINDOWED __attribute__((target("avx2,avx512f,avx512vl,avx512dq")))
#else
#define WHIRL_WINDOWED __attribute__((target("avx2,avx512f,avx512vl,avx512dq"), optimize("fp-contract=off")))
#endif

constexpr int windowSize = 32;

// The entries at window[rel] for rel < 32.
WHIRL_WINDOWED inline __m256 windowEntries(__m512 low, __m512 high, __m256i rel)
{
    return _mm512_extractf32x8_ps(_mm512_permutex2var_ps(low, _mm512_castsi256_si512(rel), high), 0);
}

// The window start for the lanes' indices (lowest in the given lane) in a
// table of size entries; false when a lane falls outside.
template <int lowestLane>
WHIRL_WINDOWED inline bool windowFor(__m256i index, int size, int last, int& start, __m256i& rel)
{
    start = std::min(_mm256_extract_epi32(index, lowestLane), size - windowSize);
    rel = _mm256_sub_epi32(index, _mm256_set1_epi32(start));
    return _mm256_cmpgt_epu32_mask(rel, _mm256_set1_epi32(last)) == 0;
}

WHIRL_WINDOWED void computePathWindowed(const path_setup& p, int pos, int m, unsigned* slot, float* shares)
{
    const double* const base = p.base;
    const float* const distance = p.distance;
    const float* const response = p.response;
    const float* const signal = p.signal;
    const float* const columns = p.columns;
    const bool mirrored = p.mirrored;
    const __m256d offset = _mm256_set1_pd(p.angleOffset);
    const __m256 delay = _mm256_set1_ps(p.delay);
    const __m256i angleMask = _mm256_set1_epi32(whirlAngleMask);
    const __m256i oneStep = _mm256_set1_epi32(1);
    __m256i position = _mm256_add_epi32(_mm256_set1_epi32(pos), _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7));
    for (int j = 0; j < m; j += 8) {
        const __m256 u = anglesAt(base + j, offset);
        const __m256 fu = _mm256_floor_ps(u);
        const __m256i index = _mm256_and_si256(_mm256_cvttps_epi32(fu), angleMask);
        __m256 here, next;
        int start;
        __m256i rel;
        // The guard entry after the table is a neighbour too.
        if (windowFor<0>(index, whirlAngles + 1, windowSize - 2, start, rel)) {
            const __m512 low = _mm512_loadu_ps(distance + start);
            const __m512 high = _mm512_loadu_ps(distance + start + 16);
            here = windowEntries(low, high, rel);
            next = windowEntries(low, high, _mm256_add_epi32(rel, oneStep));
        } else {
            distancePairs(distance, index, here, next);
        }
        const __m256 r = ringSlots(_mm256_sub_ps(u, fu), here, next, delay, position, slot + j);

        __m256 v;
        if (response) {
            const __m256i row = responseRows(u);
            const __m256i entry = mirrored ? _mm256_sub_epi32(angleMask, row) : row;
            const bool inWindow = mirrored ? windowFor<7>(entry, whirlAngles, windowSize - 1, start, rel)
                                           : windowFor<0>(entry, whirlAngles, windowSize - 1, start, rel);
            if (inWindow) {
                __m256 c[whirlTaps];
                for (int k = 0; k < whirlTaps; ++k) {
                    const float* const column = columns + k * whirlAngles + start;
                    c[k] = windowEntries(_mm512_loadu_ps(column), _mm512_loadu_ps(column + 16), rel);
                }
                v = fiveTaps(c[0], c[1], c[2], c[3], c[4], signal + j);
            } else {
                v = hornResponseAtRows(response, row, signal + j);
            }
        } else {
            v = _mm256_loadu_ps(signal + j);
        }
        splitShares(r, v, shares + 2 * j);
    }
}

// out[j] = smooth(in[j - 1], in[j]) for j < m, with memory before in[0].
void smoothBlock(const float* in, float memory, float* out, int m)
{
    out[0] = smooth(memory, in[0]);
    const __m128d k = _mm_set1_pd(0.4);
    int j = 1;
    for (; j + 4 <= m; j += 4) {
        const __m128 prev = _mm_loadu_ps(in + j - 1);
        const __m128 cur = _mm_loadu_ps(in + j);
        const __m128d lo = _mm_add_pd(_mm_mul_pd(k, _mm_cvtps_pd(prev)), _mm_mul_pd(k, _mm_cvtps_pd(cur)));
        const __m128d hi = _mm_add_pd(_mm_mul_pd(k, _mm_cvtps_pd(_mm_movehl_ps(prev, prev))),
                                      _mm_mul_pd(k, _mm_cvtps_pd(_mm_movehl_ps(cur, cur))));
        _mm_storeu_ps(out + j, _mm_movelh_ps(_mm_cvtpd_ps(lo), _mm_cvtpd_ps(hi)));
    }
    for (; j < m; ++j)
        out[j] = smooth(in[j - 1], in[j]);
}

// The same eight samples at a time.
WHIRL_WIDE void smoothBlockWide(const float* in, float memory, float* out, int m)
{
    out[0] = smooth(memory, in[0]);
    const __m256d k = _mm256_set1_pd(0.4);
    int j = 1;
    for (; j + 8 <= m; j += 8) {
        const __m256 prev = _mm256_loadu_ps(in + j - 1);
        const __m256 cur = _mm256_loadu_ps(in + j);
        const __m256d lo = _mm256_add_pd(_mm256_mul_pd(k, _mm256_cvtps_pd(_mm256_castps256_ps128(prev))),
                                         _mm256_mul_pd(k, _mm256_cvtps_pd(_mm256_castps256_ps128(cur))));
        const __m256d hi = _mm256_add_pd(_mm256_mul_pd(k, _mm256_cvtps_pd(_mm256_extractf128_ps(prev, 1))),
                                         _mm256_mul_pd(k, _mm256_cvtps_pd(_mm256_extractf128_ps(cur, 1))));
        _mm256_storeu_ps(out + j, joinHalves(_mm256_cvtpd_ps(lo), _mm256_cvtpd_ps(hi)));
    }
    for (; j < m; ++j)
        out[j] = smooth(in[j - 1], in[j]);
}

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
    const auto smoothing = wideLanes ? smoothBlockWide : smoothBlock;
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
    const auto compute = !wideLanes ? computePath : tableWindows ? computePathWindowed : computePathWide;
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
