// One second-order section for a stereo pair, shared by the amplifier's tone
// stack and cabinet and by the output equaliser. Both channels share the
// coefficients; each keeps its own direct-form-I states.
#pragma once

#include <cmath>

struct stereo_biquad_channel {
    float b0, b1, b2, a1, a2;  // divided by a0
    float x1, x2, y1, y2;
};

struct stereo_biquad {
    stereo_biquad_channel ch[2];  // 0 left, 1 right
};

constexpr float twoPiF = 6.283185307179586f;

inline void biquadClearAll(stereo_biquad& f)
{
    for (stereo_biquad_channel& c : f.ch)
        c = { 0, 0, 0, 0, 0, 0, 0, 0, 0 };
}

inline void biquadPassThrough(stereo_biquad& f)
{
    biquadClearAll(f);
    f.ch[0].b0 = f.ch[1].b0 = 1.0f;
}

inline void biquadClearStates(stereo_biquad& f)
{
    for (stereo_biquad_channel& c : f.ch)
        c.x1 = c.x2 = c.y1 = c.y2 = 0.0f;
}

// Clears the states when a fault (NaN or infinity) reached them, so the
// section recovers instead of staying silent.
inline void biquadRecoverStates(stereo_biquad& f)
{
    for (const stereo_biquad_channel& c : f.ch)
        if (!std::isfinite(c.x1) || !std::isfinite(c.x2) || !std::isfinite(c.y1) || !std::isfinite(c.y2)) {
            biquadClearStates(f);
            return;
        }
}

// Raw coefficients b0, b1, b2, a0, a1, a2, normalised by a0 into both channels;
// the states are kept.
inline void biquadSet(stereo_biquad& f, float b0, float b1, float b2, float a0, float a1, float a2)
{
    for (stereo_biquad_channel& c : f.ch) {
        c.b0 = b0 / a0;
        c.b1 = b1 / a0;
        c.b2 = b2 / a0;
        c.a1 = a1 / a0;
        c.a2 = a2 / a0;
    }
}

// Standard bilinear designs; the shelves use q 1 (alpha = s/2, so beta =
// sqrt(A)*s). At 0 dB every design below gives b equal to a, a pass-through.
inline void biquadLowShelf(stereo_biquad& f, float cornerHz, float gainDb, float sampleRate)
{
    const float w0 = twoPiF * cornerHz / sampleRate;
    const float s = std::sin(w0), c = std::cos(w0);
    const float A = std::pow(10.0f, gainDb / 40.0f);
    const float beta = std::sqrt(A) * s;
    biquadSet(f, A * ((A + 1) - (A - 1) * c + beta), 2 * A * ((A - 1) - (A + 1) * c),
              A * ((A + 1) - (A - 1) * c - beta), (A + 1) + (A - 1) * c + beta, -2 * ((A - 1) + (A + 1) * c),
              (A + 1) + (A - 1) * c - beta);
}

inline void biquadHighShelf(stereo_biquad& f, float cornerHz, float gainDb, float sampleRate)
{
    const float w0 = twoPiF * cornerHz / sampleRate;
    const float s = std::sin(w0), c = std::cos(w0);
    const float A = std::pow(10.0f, gainDb / 40.0f);
    const float beta = std::sqrt(A) * s;
    biquadSet(f, A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c),
              A * ((A + 1) + (A - 1) * c - beta), (A + 1) - (A - 1) * c + beta, 2 * ((A - 1) - (A + 1) * c),
              (A + 1) - (A - 1) * c - beta);
}

inline void biquadPeak(stereo_biquad& f, float centreHz, float q, float gainDb, float sampleRate)
{
    const float w0 = twoPiF * centreHz / sampleRate;
    const float s = std::sin(w0), c = std::cos(w0);
    const float A = std::pow(10.0f, gainDb / 40.0f);
    const float alpha = s / (2 * q);
    biquadSet(f, 1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
}

inline void biquadLowPass(stereo_biquad& f, float cutoffHz, float q, float sampleRate)
{
    const float w0 = twoPiF * cutoffHz / sampleRate;
    const float s = std::sin(w0), c = std::cos(w0);
    const float alpha = s / (2 * q);
    biquadSet(f, (1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
}

// Direct form I, summed in double precision: the low shelf's poles sit close
// to 1, where single-precision sums feed their rounding back; with b equal to
// a the section then passes its input exactly.
inline float biquadStep(stereo_biquad_channel& c, float x)
{
    const float r = static_cast<float>(static_cast<double>(c.b0) * x + static_cast<double>(c.b1) * c.x1
                                       + static_cast<double>(c.b2) * c.x2 - static_cast<double>(c.a1) * c.y1
                                       - static_cast<double>(c.a2) * c.y2);
    c.x2 = c.x1;
    c.x1 = x;
    c.y2 = c.y1;
    c.y1 = r;
    return r;
}
