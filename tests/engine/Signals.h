// Test signals and measurements shared by the effect tests.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Interleaved stereo sine, the same on both channels.
inline std::vector<float> stereoSine(double freqHz, double rateHz, float amplitude, int frames)
{
    std::vector<float> v(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i)
        v[2 * i] = v[2 * i + 1] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * freqHz * i / rateHz));
    return v;
}

// RMS of one channel (stride 2, offset 0 or 1) from frame `from` on, its
// mean (a DC offset, as an asymmetric clipper makes) taken out.
inline double channelAcRms(const std::vector<float>& v, int channel, int from)
{
    double sum = 0, sumSq = 0;
    int n = 0;
    for (size_t i = static_cast<size_t>(from) * 2 + channel; i < v.size(); i += 2, ++n) {
        sum += v[i];
        sumSq += static_cast<double>(v[i]) * v[i];
    }
    if (n == 0)
        return 0.0;
    const double mean = sum / n;
    return std::sqrt(std::max(0.0, sumSq / n - mean * mean));
}

inline double monoRms(const std::vector<float>& v, size_t from)
{
    double sum = 0;
    for (size_t i = from; i < v.size(); ++i)
        sum += static_cast<double>(v[i]) * v[i];
    return v.size() > from ? std::sqrt(sum / static_cast<double>(v.size() - from)) : 0.0;
}

// Deterministic noise in -1..1 (xorshift), independent of the library's
// distributions so every platform sees the same samples.
struct NoiseSource {
    uint32_t state;
    explicit NoiseSource(uint32_t seed) : state(seed ? seed : 1) {}
    uint32_t next()
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    float sample() { return static_cast<float>(next() / 2147483648.0 - 1.0); }
    double unit() { return next() / 4294967296.0; }
};
