// Helpers shared by the rotary speaker's source files only.
#pragma once

#include "whirl.h"

// The remainder of v / m in 0..m-1, also for negative v.
inline int nonNegativeRemainder(int v, int m)
{
    const int r = v % m;
    return r < 0 ? r + m : r;
}

// A filter is computed only when Q, frequency, gain and type all lie inside
// the ranges where the formulas give a stable, audible section.
bool whirlFilterIsValid(double type, double frequencyHz, double q, double gainDb, double sampleRateHz);

// Recomputes the section when the settings are valid; keeps the memories.
// True when the coefficients were replaced.
bool whirlComputeSection(whirl_biquad* s, double type, double frequencyHz, double q, double gainDb,
                         double sampleRateHz);

// Default settings, shared by alloc, initValues and the build's fallback.
constexpr int whirlDefaultDrumFilterType = 8;
constexpr double whirlDefaultDrumFilterHz = 811.9695;
constexpr double whirlDefaultDrumFilterQ = 1.6016;
constexpr double whirlDefaultDrumFilterGainDb = -38.9291;
constexpr float whirlDefaultHornFilterAType = 0;
constexpr float whirlDefaultHornFilterAHz = 4500.0f;
constexpr float whirlDefaultHornFilterAQ = 2.7456f;
constexpr float whirlDefaultHornFilterAGainDb = -30.0f;
constexpr float whirlDefaultHornFilterBType = 7;
constexpr float whirlDefaultHornFilterBHz = 300.0f;
constexpr float whirlDefaultHornFilterBQ = 1.0f;
constexpr float whirlDefaultHornFilterBGainDb = -30.0f;
