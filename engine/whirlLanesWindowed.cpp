// The rotary speaker's wide form again, where AVX-512 lets eight lanes take
// their table entries from a window of 32 neighbouring ones by two permutes
// in place of eight loads and the shuffles around them. A lane outside the
// window (a fast rotor, the table's seam) sends the whole vector the wide
// form's way. Built without fused multiply-adds, which would round
// differently from the other forms.
#include "whirlWideSteps.h"

namespace {

constexpr int windowSize = 32;

// The entries at window[rel] for rel < 32.
inline __m256 windowEntries(__m512 low, __m512 high, __m256i rel)
{
    return _mm512_extractf32x8_ps(_mm512_permutex2var_ps(low, _mm512_castsi256_si512(rel), high), 0);
}

// The window start for the lanes' indices (lowest in the given lane) in a
// table of size entries; false when a lane falls outside.
template <int lowestLane>
inline bool windowFor(__m256i index, int size, int last, int& start, __m256i& rel)
{
    // No std::min: a library template built here for AVX-512 could stand in
    // for everyone's at link time.
    const int lowest = _mm256_extract_epi32(index, lowestLane);
    start = lowest < size - windowSize ? lowest : size - windowSize;
    rel = _mm256_sub_epi32(index, _mm256_set1_epi32(start));
    return _mm256_cmpgt_epu32_mask(rel, _mm256_set1_epi32(last)) == 0;
}

} // namespace

void whirlComputePathWindowed(const path_setup& p, int pos, int m, unsigned* slot, float* shares)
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
