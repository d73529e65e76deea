// The rotary speaker's paths and smoothers four samples at a time, with the
// SSE4.2 every x86-64 build of the engine has.
#include "whirlLanes.h"

namespace {

// std::round on four lanes: halves away from zero. u - trunc(u) is exact.
inline __m128 roundHalfAway(__m128 u)
{
    const __m128 sign = _mm_set1_ps(-0.0f);
    const __m128 t = _mm_round_ps(u, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    const __m128 away = _mm_cmpge_ps(_mm_andnot_ps(sign, _mm_sub_ps(u, t)), _mm_set1_ps(0.5f));
    return _mm_add_ps(t, _mm_and_ps(away, _mm_or_ps(_mm_set1_ps(1.0f), _mm_and_ps(u, sign))));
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

} // namespace

void whirlComputePath(const path_setup& p, int pos, int m, unsigned* slot, float* shares)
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

void whirlSmoothBlock(const float* in, float memory, float* out, int m)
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
