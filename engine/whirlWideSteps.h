// The steps the rotary speaker's two eight-lane forms share, included by
// their files only; file-local, as the steps in whirlLanes.h.
#pragma once

#include "whirlLanes.h"

namespace {

inline __m256 joinHalves(__m128 low, __m128 high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(low), high, 1);
}

inline __m256 roundHalfAwayWide(__m256 u)
{
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 t = _mm256_round_ps(u, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m256 away = _mm256_cmp_ps(_mm256_andnot_ps(sign, _mm256_sub_ps(u, t)), _mm256_set1_ps(0.5f), _CMP_GE_OQ);
    return _mm256_add_ps(t, _mm256_and_ps(away, _mm256_or_ps(_mm256_set1_ps(1.0f), _mm256_and_ps(u, sign))));
}

// Near and far shares of eight samples, interleaved by sample.
inline void storeShares(float* shares, __m256 nearShare, __m256 farShare)
{
    const __m256 low = _mm256_unpacklo_ps(nearShare, farShare);   // samples 0, 1, 4, 5
    const __m256 high = _mm256_unpackhi_ps(nearShare, farShare);  // samples 2, 3, 6, 7
    _mm256_store_ps(shares, _mm256_permute2f128_ps(low, high, 0x20));
    _mm256_store_ps(shares + 8, _mm256_permute2f128_ps(low, high, 0x31));
}

// The five-tap response with the taps' coefficients by lane over the signal
// s (sample j at s[0]), summed from the newest sample on.
inline __m256 fiveTaps(__m256 c0, __m256 c1, __m256 c2, __m256 c3, __m256 c4, const float* s)
{
    __m256 y = _mm256_mul_ps(c0, _mm256_loadu_ps(s));
    y = _mm256_add_ps(y, _mm256_mul_ps(c1, _mm256_loadu_ps(s - 1)));
    y = _mm256_add_ps(y, _mm256_mul_ps(c2, _mm256_loadu_ps(s - 2)));
    y = _mm256_add_ps(y, _mm256_mul_ps(c3, _mm256_loadu_ps(s - 3)));
    return _mm256_add_ps(y, _mm256_mul_ps(c4, _mm256_loadu_ps(s - 4)));
}

struct wide_lane_indices {
    alignas(32) unsigned i[8];
    void set(__m256i v) { _mm256_store_si256(reinterpret_cast<__m256i*>(i), v); }
};

// Rows 0..3 in the low halves and 4..7 in the high halves, transposed half
// by half as the four-lane form's hornResponse does.
inline __m256 hornResponseWide(const float* table, const wide_lane_indices& row, const float* s)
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
inline __m256 anglesAt(const double* base, __m256d offset)
{
    return joinHalves(_mm256_cvtpd_ps(_mm256_add_pd(_mm256_load_pd(base), offset)),
                      _mm256_cvtpd_ps(_mm256_add_pd(_mm256_load_pd(base + 4), offset)));
}

// The distance entries at the lanes' indices and after them, a pair of
// neighbours a load.
inline void distancePairs(const float* table, __m256i index, __m256& here, __m256& next)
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
inline __m256 ringSlots(__m256 f, __m256 here, __m256 next, __m256 delay, __m256i& position, unsigned* slot)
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
inline __m256i responseRows(__m256 u)
{
    return _mm256_and_si256(_mm256_cvttps_epi32(roundHalfAwayWide(u)), _mm256_set1_epi32(whirlAngleMask));
}

// The horn response at the lanes' rows of the row-major table.
inline __m256 hornResponseAtRows(const float* table, __m256i row, const float* s)
{
    wide_lane_indices first;
    first.set(_mm256_add_epi32(_mm256_slli_epi32(row, 2), row));  // whirlTaps entries a row
    return hornResponseWide(table, first, s);
}

// The value v split at fraction r into the slot's share and the next's.
inline void splitShares(__m256 r, __m256 v, float* shares)
{
    const __m256 rv = _mm256_mul_ps(r, v);
    storeShares(shares, _mm256_sub_ps(v, rv), rv);
}

} // namespace
