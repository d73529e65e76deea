#include "amp.h"

#include "engineLog.h"
#include "stereoBiquad.h"

#include <smmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

struct cabinet_model {
    const char* name;
    float cutoffHz;  // cabinet low-pass; unused for the bypass
    float q;
};

const cabinet_model cabinets[ampNumCabinets] = {
    { "Bypass", 0.0f, 0.0f },
    { "VOX AC30 Blue Alnico", 5000.0f, 0.7f },
    { "Marshall 1960A Lead", 6000.0f, 0.8f },
    { "Fender Twin Reverb", 7000.0f, 0.9f },
    { "Hiwatt 4x12 Custom", 5500.0f, 0.6f },
};

amp_config g_config = { 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, 0, false };
int g_sample_rate = 48000;
std::mutex g_param_lock;  // guards g_config and g_initialized
stereo_biquad g_bass_filter;
stereo_biquad g_mid_filter;
stereo_biquad g_treble_filter;
stereo_biquad g_cabinet_filter;
bool g_initialized = false;

constexpr float outputLimit = 0.95f;

// Gain, bass, mid and treble at 5 are neutral; the shelves move 3 dB and the
// mid 2 dB per step.
void update_eq_controls()
{
    const float rate = static_cast<float>(g_sample_rate);
    biquadLowShelf(g_bass_filter, 120.0f, (g_config.bass - 5.0f) * 3.0f, rate);
    biquadPeak(g_mid_filter, 800.0f, 1.5f, (g_config.mid - 5.0f) * 2.0f, rate);
    biquadHighShelf(g_treble_filter, 3000.0f, (g_config.treble - 5.0f) * 3.0f, rate);
}

void setup_amp_model_filters()
{
    const int cab = g_config.cabinet;
    if (cab < 1 || cab >= ampNumCabinets)
        return;
    biquadLowPass(g_cabinet_filter, cabinets[cab].cutoffHz, cabinets[cab].q, static_cast<float>(g_sample_rate));
}

// Soft clipper on the two samples of a frame (the low lanes): exponential
// saturation, harder on the positive side, then a gentle cubic rounding.
// Saturates at 0.7232 and -0.79065. Both sides are computed and one chosen:
// near silence the sign changes at random, and a branch on it would miss
// half the time.
__m128 softClipFrame(__m128 v)
{
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 positive = _mm_cmpgt_ps(v, _mm_setzero_ps());
    const __m128 argument =
        _mm_blendv_ps(_mm_mul_ps(_mm_set1_ps(0.9f), v), _mm_mul_ps(_mm_set1_ps(-1.2f), v), positive);
    alignas(16) float a[4];
    _mm_store_ps(a, argument);
    const __m128 rest = _mm_sub_ps(one, _mm_setr_ps(std::exp(a[0]), std::exp(a[1]), 0.0f, 0.0f));
    const __m128 s =
        _mm_blendv_ps(_mm_mul_ps(_mm_set1_ps(-0.9f), rest), _mm_mul_ps(_mm_set1_ps(0.8f), rest), positive);
    return _mm_mul_ps(s, _mm_sub_ps(one, _mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.15f), s), s)));
}

// Volume and limit on a frame's lanes; max(low, v) then min(high, v) keep a
// NaN, as std::clamp does.
struct amp_limit {
    __m128 outScale, low, high;
    __m128 operator()(__m128 y) const { return _mm_min_ps(high, _mm_max_ps(low, _mm_mul_ps(y, outScale))); }
};

// The soft clip runs as a pass of its own: its calls of exp would make the
// cascade put every section's state aside at every frame. Volume and limit
// ride with the cascade's frames, without a branch: on the way out, or where
// sections follow the amplifier's, on the way into them.
template <bool limitOnTheWayOut>
struct amp_frames {
    amp_limit limit;
    __m128d in(const float* frame) const { return biquadLoadFrame(frame); }
    __m128d between(__m128d y) const { return _mm_cvtps_pd(limit(_mm_cvtpd_ps(y))); }
    void out(__m128d y, float* frame) const
    {
        const __m128 v = _mm_cvtpd_ps(y);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(frame), _mm_castps_si128(limitOnTheWayOut ? limit(v) : v));
    }
};

} // namespace

const char* amp_get_cabinet_name(int index)
{
    return index >= 0 && index < ampNumCabinets ? cabinets[index].name : "Unknown";
}

const char* amp_get_version()
{
    return "Corvanthe GuitarAmp Processor v1.0 (Advanced DSP)";
}

int amp_init(const amp_config* config, int sampleRate, int bufferSize)
{
    // A rate of 0 or less would give non-finite filter coefficients.
    if (!config || sampleRate <= 0)
        return -1;
    bool enabled;
    int cabinet;
    {
        std::lock_guard<std::mutex> lock(g_param_lock);
        g_config = *config;
        g_config.cabinet = std::clamp(g_config.cabinet, 0, ampNumCabinets - 1);
        g_sample_rate = sampleRate;
        biquadClearAll(g_bass_filter);
        biquadClearAll(g_mid_filter);
        biquadClearAll(g_treble_filter);
        biquadClearAll(g_cabinet_filter);
        setup_amp_model_filters();
        update_eq_controls();
        g_initialized = true;
        enabled = g_config.enabled;
        cabinet = g_config.cabinet;
    }
    engineLog("[corvanthe] GuitarAmp processor initialized: %s, SR=%d, Buffer=%d, Cabinet=%s\n",
              enabled ? "ENABLED" : "DISABLED", sampleRate, bufferSize, amp_get_cabinet_name(cabinet));
    return 0;
}

void amp_cleanup()
{
    {
        std::lock_guard<std::mutex> lock(g_param_lock);
        if (!g_initialized)
            return;
        g_initialized = false;
    }
    engineLog("[corvanthe] GuitarAmp processor cleanup\n");
}

namespace {

// Stores one parameter and rebuilds what depends on it; g_param_lock held.
// A change leaves its log line in line, no change an empty text.
void setParamLocked(int id, float value, char* line, size_t lineBytes)
{
    line[0] = '\0';
    switch (id) {
    case AMP_PARAM_GAIN: {
        const float v = clampToRange(value, ampSettingRange);
        if (v != g_config.gain)
            snprintf(line, lineBytes, "[AMP_DSP] Gain changed: %.2f -> %.2f (drive multiplier: %.2f)\n",
                     g_config.gain, v, v / 5.0f * 20.0f);
        g_config.gain = v;
        break;
    }
    case AMP_PARAM_BASS:
    case AMP_PARAM_MID:
    case AMP_PARAM_TREBLE: {
        static const char* const bandNames[] = { "Bass", "Mid", "Treble" };
        float* const bands[] = { &g_config.bass, &g_config.mid, &g_config.treble };
        const int band = id - AMP_PARAM_BASS;
        const float v = clampToRange(value, ampSettingRange);
        const bool changed = v != *bands[band];
        if (changed)
            snprintf(line, lineBytes, "[AMP_DSP] %s changed: %.2f -> %.2f\n", bandNames[band], *bands[band], v);
        *bands[band] = v;
        if (changed)
            update_eq_controls();
        break;
    }
    case AMP_PARAM_VOLUME: {
        const float v = clampToRange(value, ampSettingRange);
        if (v != g_config.volume)
            snprintf(line, lineBytes, "[AMP_DSP] Volume changed: %.2f -> %.2f (output multiplier: %.2f)\n",
                     g_config.volume, v, v / 10.0f);
        g_config.volume = v;
        break;
    }
    case AMP_PARAM_CABINET: {
        const int v = static_cast<int>(std::clamp(value, 0.0f, static_cast<float>(ampNumCabinets - 1)));
        const bool changed = v != g_config.cabinet;
        if (changed)
            snprintf(line, lineBytes, "[AMP_DSP] Cabinet changed: %s -> %s\n",
                     amp_get_cabinet_name(g_config.cabinet), amp_get_cabinet_name(v));
        g_config.cabinet = v;
        if (changed) {
            setup_amp_model_filters();
            update_eq_controls();
        }
        break;
    }
    case AMP_PARAM_ENABLED: {
        const bool v = value > 0.5f;
        if (v != g_config.enabled)
            snprintf(line, lineBytes, "[AMP_DSP] Amp %s\n", v ? "ENABLED" : "DISABLED");
        g_config.enabled = v;
        break;
    }
    default:
        break;
    }
}

} // namespace

void amp_set_param(int id, float value)
{
    if (std::isnan(value))  // no meaningful setting, and undefined as a cabinet number
        return;
    // Formatted under the lock, written after it.
    char line[160];
    {
        std::lock_guard<std::mutex> lock(g_param_lock);
        if (!g_initialized)
            return;
        setParamLocked(id, value, line, sizeof line);
    }
    if (line[0])
        engineLog("%s", line);
}

float amp_get_param(int id)
{
    std::lock_guard<std::mutex> lock(g_param_lock);
    if (!g_initialized)
        return 0.0f;
    switch (id) {
    case AMP_PARAM_GAIN: return g_config.gain;
    case AMP_PARAM_BASS: return g_config.bass;
    case AMP_PARAM_MID: return g_config.mid;
    case AMP_PARAM_TREBLE: return g_config.treble;
    case AMP_PARAM_VOLUME: return g_config.volume;
    case AMP_PARAM_CABINET: return static_cast<float>(g_config.cabinet);
    case AMP_PARAM_ENABLED: return g_config.enabled ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

namespace {

struct block_settings {
    bool isActive;
    float drive, outScale;
    int cabinet;
};

block_settings readSettings()
{
    std::lock_guard<std::mutex> lock(g_param_lock);
    return { g_initialized && g_config.enabled, g_config.gain / 5.0f * 20.0f, g_config.volume / 10.0f,
             g_config.cabinet };
}

void softClipPass(const float* in, float* out, int frames, float drive)
{
    const __m128 driveLanes = _mm_set1_ps(drive);
    for (int frame = 0; frame < frames; ++frame) {
        const __m128 v = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(in + 2 * frame)));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * frame),
                         _mm_castps_si128(softClipFrame(_mm_mul_ps(driveLanes, v))));
    }
}

void limitPass(float* out, int frames, float outScale)
{
    for (int i = 0; i < 2 * frames; ++i)
        out[i] = std::clamp(out[i] * outScale, -outputLimit, outputLimit);
}

amp_limit limitOf(const block_settings& a)
{
    return { _mm_set1_ps(a.outScale), _mm_set1_ps(-outputLimit), _mm_set1_ps(outputLimit) };
}

} // namespace

void amp_process(const float* in, float* out, int frames)
{
    if (frames <= 0)
        return;
    const block_settings a = readSettings();
    if (!a.isActive) {
        if (in != out)
            memmove(out, in, static_cast<size_t>(frames) * 2 * sizeof(float));
        return;
    }
    stereo_biquad* const chain[] = { &g_bass_filter, &g_mid_filter, &g_treble_filter, &g_cabinet_filter };
    softClipPass(in, out, frames, a.drive);
    if (a.cabinet != 0)
        biquadCascade(chain, out, out, frames, amp_frames<true> { limitOf(a) });
    else
        limitPass(out, frames, a.outScale);
    for (stereo_biquad* f : chain)
        biquadRecoverStates(*f);
}

void amp_process_then(const float* in, float* out, int frames, stereo_biquad* const following[ampFollowingSections])
{
    if (frames <= 0)
        return;
    const block_settings a = readSettings();
    stereo_biquad* const after[ampFollowingSections] = { following[0], following[1], following[2] };
    if (!a.isActive) {
        biquadCascade(after, in, out, frames);
    } else {
        stereo_biquad* const chain[] = { &g_bass_filter, &g_mid_filter, &g_treble_filter, &g_cabinet_filter };
        softClipPass(in, out, frames, a.drive);
        if (a.cabinet != 0) {
            stereo_biquad* const all[] = { chain[0], chain[1], chain[2], chain[3], after[0], after[1], after[2] };
            biquadCascade<7, 4>(all, out, out, frames, amp_frames<false> { limitOf(a) });
        } else {
            limitPass(out, frames, a.outScale);
            biquadCascade(after, out, out, frames);
        }
        for (stereo_biquad* f : chain)
            biquadRecoverStates(*f);
    }
    for (stereo_biquad* f : after)
        biquadRecoverStates(*f);
}
