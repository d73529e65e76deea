// One second-order section for a stereo pair, shared by the amplifier's tone
// stack and cabinet and by the output equaliser. Both channels share the
// coefficients; each keeps its own direct-form-I states.
#pragma once

#include <emmintrin.h>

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
// a the section then passes its input exactly. Left and right run as the two
// lanes of one vector; each lane sums in the order b0 x, b1 x1, b2 x2, a1 y1,
// a2 y2 and rounds the result to a float, as the states keep it.
struct biquad_lanes {
    __m128d b0, b1, b2, a1, a2;
    __m128d x1, x2, y1, y2;
};

inline biquad_lanes biquadLoadLanes(const stereo_biquad& f)
{
    const stereo_biquad_channel& l = f.ch[0];
    const stereo_biquad_channel& r = f.ch[1];
    return { _mm_set_pd(r.b0, l.b0), _mm_set_pd(r.b1, l.b1), _mm_set_pd(r.b2, l.b2), _mm_set_pd(r.a1, l.a1),
             _mm_set_pd(r.a2, l.a2), _mm_set_pd(r.x1, l.x1), _mm_set_pd(r.x2, l.x2), _mm_set_pd(r.y1, l.y1),
             _mm_set_pd(r.y2, l.y2) };
}

inline void biquadStoreLaneStates(const biquad_lanes& s, stereo_biquad& f)
{
    double v[2];
    const __m128d* const states[4] = { &s.x1, &s.x2, &s.y1, &s.y2 };
    float* const fields[2][4] = { { &f.ch[0].x1, &f.ch[0].x2, &f.ch[0].y1, &f.ch[0].y2 },
                                  { &f.ch[1].x1, &f.ch[1].x2, &f.ch[1].y1, &f.ch[1].y2 } };
    for (int k = 0; k < 4; ++k) {
        _mm_storeu_pd(v, *states[k]);
        *fields[0][k] = static_cast<float>(v[0]);
        *fields[1][k] = static_cast<float>(v[1]);
    }
}

inline void biquadLaneStep(biquad_lanes& s, __m128d x)
{
    __m128d r = _mm_mul_pd(s.b0, x);
    r = _mm_add_pd(r, _mm_mul_pd(s.b1, s.x1));
    r = _mm_add_pd(r, _mm_mul_pd(s.b2, s.x2));
    r = _mm_sub_pd(r, _mm_mul_pd(s.a1, s.y1));
    r = _mm_sub_pd(r, _mm_mul_pd(s.a2, s.y2));
    s.x2 = s.x1;
    s.x1 = x;
    s.y2 = s.y1;
    s.y1 = _mm_cvtps_pd(_mm_cvtpd_ps(r));
}

// One interleaved frame as two double lanes, and back.
inline __m128d biquadLoadFrame(const float* frame)
{
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(frame))));
}

inline void biquadStoreFrame(float* frame, __m128d v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(frame), _mm_castps_si128(_mm_cvtpd_ps(v)));
}

// What a cascade does to a frame before the first section (in: the frame's
// two samples as lanes), between two sections (between: the lanes from one
// into the next, where the cascade says) and after the last (out: the lanes
// back into the frame). This one only converts.
struct biquad_plain_frames {
    __m128d in(const float* frame) const { return biquadLoadFrame(frame); }
    __m128d between(__m128d y) const { return y; }
    void out(__m128d y, float* frame) const { biquadStoreFrame(frame, y); }
};

// One step of the wavefront below: section k takes frame i - k, the output
// section k - 1 gave in the step before (shaped on its way into section
// split); later sections go first, so each still reads its predecessor's
// previous output. At the edges some sections have no frame to take.
template <int count, int split, bool edge, typename Frames>
inline void biquadWavefrontStep(biquad_lanes (&s)[count], const float* in, float* out, int frames, int i,
                                const Frames& shape)
{
#pragma GCC unroll 8
    for (int k = count - 1; k >= 0; --k) {
        const int frame = i - k;
        if (edge && (frame < 0 || frame >= frames))
            continue;
        const __m128d x = k == 0 ? shape.in(in + 2 * frame) : k == split ? shape.between(s[k - 1].y1) : s[k - 1].y1;
        biquadLaneStep(s[k], x);
        if (k == count - 1)
            shape.out(s[k].y1, out + 2 * frame);
    }
}

// Frames of interleaved stereo from in through the sections in order to out
// (which may be in), shaped on the way into section split if there is one.
// A section's recursion waits for its own last output, so the sections run
// as a wavefront whose recursions overlap; each frame still meets each
// section exactly as in a frame-by-frame run.
template <int count, int split = count, typename Frames = biquad_plain_frames>
inline void biquadCascade(stereo_biquad* const (&f)[count], const float* in, float* out, int frames,
                          const Frames& shape = {})
{
    biquad_lanes s[count];
#pragma GCC unroll 8
    for (int k = 0; k < count; ++k)
        s[k] = biquadLoadLanes(*f[k]);
    const int steps = frames + count - 1;
    int i = 0;
    for (; i < count - 1 && i < steps; ++i)
        biquadWavefrontStep<count, split, true>(s, in, out, frames, i, shape);
    for (; i < frames; ++i)  // every section busy
        biquadWavefrontStep<count, split, false>(s, in, out, frames, i, shape);
    for (; i < steps; ++i)
        biquadWavefrontStep<count, split, true>(s, in, out, frames, i, shape);
#pragma GCC unroll 8
    for (int k = 0; k < count; ++k)
        biquadStoreLaneStates(s[k], *f[k]);
}
