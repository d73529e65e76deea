// Offline renders of the tone generator: fragments go to memory, and small
// measurements (peak, pitch, decay) read them back.
#pragma once

#include "ToneGeneratorFixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

using Fragment = std::array<float, fragmentFrames>;

inline Fragment renderFragment(tonegen_module* t)
{
    Fragment out;
    out.fill(1e9f);  // a sample left unwritten shows up at once
    oscGenerateFragment(t, out.data());
    return out;
}

inline std::vector<float> renderFragments(tonegen_module* t, int fragments)
{
    std::vector<float> out;
    out.reserve(static_cast<size_t>(fragments) * fragmentFrames);
    for (int i = 0; i < fragments; ++i) {
        const Fragment f = renderFragment(t);
        out.insert(out.end(), f.begin(), f.end());
    }
    return out;
}

template <typename Samples>
float peakOf(const Samples& s, size_t first = 0, size_t count = SIZE_MAX)
{
    const size_t end = std::min(s.size(), count == SIZE_MAX ? s.size() : first + count);
    float peak = 0.0f;
    for (size_t i = first; i < end; ++i)
        peak = std::max(peak, std::fabs(s[i]));
    return peak;
}

// Mean frequency between the first and last rising zero crossing, each placed
// by linear interpolation between the samples around it.
inline double fundamentalHz(const std::vector<float>& s, double sampleRate)
{
    double first = -1.0, last = -1.0;
    int cycles = -1;
    for (size_t i = 1; i < s.size(); ++i) {
        if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
            const double at = (i - 1) + s[i - 1] / (s[i - 1] - s[i]);
            if (first < 0.0)
                first = at;
            last = at;
            ++cycles;
        }
    }
    return cycles > 0 ? cycles * sampleRate / (last - first) : 0.0;
}

// Sets the nine drawbars of a manual (0 upper, 1 lower, 2 pedal).
inline void setManual(BuiltToneGenerator& b, unsigned manual, std::array<int, busesPerManual> settings)
{
    setDrawBars(&b.modules, manual, settings.data());
}

// Only the upper 8' drawbar out: every upper key sounds its 8' wheel alone.
inline void upperEightFootOnly(BuiltToneGenerator& b)
{
    setManual(b, 0, { 0, 0, 8, 0, 0, 0, 0, 0, 0 });
}
