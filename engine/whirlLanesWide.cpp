// The rotary speaker's paths and smoothers eight samples at a time, with
// AVX2: every lane computes exactly what the four-lane form's lanes compute.
#include "whirlWideSteps.h"

// Turns one path's samples into ring slots and pairs of shares, and smooths signal blocks, both
// eight lanes at a time. The rotor angle picks two neighbouring distances, whose blend plus the
// path's delay gives the slot; the fraction left over splits the sample between that slot and the
// next. Path results are stored in whole vectors, so slot and shares need room for m rounded up to
// eight.
void whirlComputePathWide(const path_setup& p, int pos, int m, unsigned* slot, float* shares)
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
        // A null response passes the signal unfiltered; otherwise the taps reach back to
        // signal[-4] at j = 0, so history must already lie there.
        const __m256 v = response ? hornResponseAtRows(response, responseRows(u), signal + j) : _mm256_loadu_ps(signal + j);
        splitShares(r, v, shares + 2 * j);
    }
}

// Outputs depend on inputs alone, never on earlier outputs, so lanes are independent; out must not
// overlap in.
void whirlSmoothBlockWide(const float* in, float memory, float* out, int m)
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
    // With m = 64 the vectors fill 1 to 56, leaving 57 to 63 here.
    for (; j < m; ++j)
        out[j] = smooth(in[j - 1], in[j]);
}
