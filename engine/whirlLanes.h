// The rotary speaker's lane forms: one path's arithmetic over a block, and
// the reflection smoothers, four samples at a time or eight. Each form is a
// file of its own, built for its instruction set (engine/CMakeLists.txt);
// the render picks one at start-up (vectorLanes.h). Every form computes with
// the same operations in the same order as sample by sample, so all give the
// same samples.
//
// scripts/bench-rotary builds an earlier commit's forms beside these with
// the entry points renamed (bench/CMakeLists.txt): a new entry point goes
// on its list too.
#pragma once

#include "whirl.h"

#include <immintrin.h>

static_assert(whirlTaps == 5, "a horn row's first entry is found as 4 row + row");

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
// the value it writes there, m rounded up to whole lanes (four, or eight for
// the wide forms). The windowed form needs AVX-512, the wide form AVX2.
void whirlComputePath(const path_setup& p, int pos, int m, unsigned* slot, float* shares);
void whirlComputePathWide(const path_setup& p, int pos, int m, unsigned* slot, float* shares);
void whirlComputePathWindowed(const path_setup& p, int pos, int m, unsigned* slot, float* shares);

// out[j] = smooth(in[j - 1], in[j]) for j < m, with memory before in[0].
void whirlSmoothBlock(const float* in, float memory, float* out, int m);
void whirlSmoothBlockWide(const float* in, float memory, float* out, int m);

// The steps below are compiled into each form's file with that file's
// instruction set; file-local, so that no copy built for a wider processor
// can stand in for another form's at link time.
namespace {

inline float smooth(float memory, float x)
{
    return static_cast<float>(0.4 * memory + 0.4 * x);
}

// Two pairs of neighbouring table entries, a0 a1 b0 b1.
inline __m128 loadPairs(const float* a, const float* b)
{
    const __m128 low = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(a));
    return _mm_loadh_pi(low, reinterpret_cast<const __m64*>(b));
}

} // namespace
