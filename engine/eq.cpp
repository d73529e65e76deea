#include "eq.h"

#include "stereoBiquad.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace {

int g_sample_rate = 48000;
float g_low = 5.0f;
float g_mid = 5.0f;
float g_high = 5.0f;
std::mutex g_param_lock;  // serialises the setters
bool g_initialized = false;
stereo_biquad g_low_filter;
stereo_biquad g_mid_filter;
stereo_biquad g_high_filter;

constexpr float settingMax = 10.0f;

// Setting 5 is flat; the shelves move 3 dB and the peak 2 dB per step.
float lowDb() { return (g_low - 5.0f) * 3.0f; }
float midDb() { return (g_mid - 5.0f) * 2.0f; }
float highDb() { return (g_high - 5.0f) * 3.0f; }

void update_eq_filters()
{
    const float rate = static_cast<float>(g_sample_rate);
    biquadLowShelf(g_low_filter, 120.0f, lowDb(), rate);
    biquadPeak(g_mid_filter, 800.0f, 1.5f, midDb(), rate);
    biquadHighShelf(g_high_filter, 3000.0f, highDb(), rate);
    printf("[EQ_DSP] Filters updated: LOW=%.1fdB, MID=%.1fdB, HIGH=%.1fdB\n", lowDb(), midDb(), highDb());
    fflush(stdout);
}

void setBand(float* setting, float (*bandDb)(), const char* label, float value)
{
    if (std::isnan(value))  // no meaningful setting
        return;
    std::lock_guard<std::mutex> lock(g_param_lock);
    if (!g_initialized)
        return;
    const float v = std::clamp(value, 0.0f, settingMax);
    if (v == *setting)
        return;
    const float old = *setting;
    *setting = v;
    update_eq_filters();
    printf("[EQ_DSP] %s changed: %.1f -> %.1f (%.1fdB)\n", label, old, v, bandDb());
    fflush(stdout);
}

} // namespace

int eq_init(int sampleRate)
{
    std::lock_guard<std::mutex> lock(g_param_lock);
    if (g_initialized)
        return 0;
    // A rate of 0 or less would give non-finite coefficients.
    if (sampleRate <= 0)
        return -1;
    g_sample_rate = sampleRate;
    biquadPassThrough(g_low_filter);
    biquadPassThrough(g_mid_filter);
    biquadPassThrough(g_high_filter);
    update_eq_filters();
    g_initialized = true;
    printf("[Corvanthe] 3-Band EQ initialized: SR=%d Hz, LOW=%.1f, MID=%.1f, HIGH=%.1f\n", sampleRate, g_low,
           g_mid, g_high);
    fflush(stdout);
    return 0;
}

void eq_cleanup()
{
    std::lock_guard<std::mutex> lock(g_param_lock);
    if (!g_initialized)
        return;
    fputs("[Corvanthe] 3-Band EQ cleanup\n", stdout);
    fflush(stdout);
    g_initialized = false;
}

const char* eq_get_version()
{
    return "Corvanthe 3-Band EQ v1.0";
}

void eq_set_low(float value)
{
    setBand(&g_low, lowDb, "LOW", value);
}

void eq_set_mid(float value)
{
    setBand(&g_mid, midDb, "MID", value);
}

void eq_set_high(float value)
{
    setBand(&g_high, highDb, "HIGH", value);
}

float eq_get_low()
{
    std::lock_guard<std::mutex> lock(g_param_lock);
    return g_low;
}

float eq_get_mid()
{
    std::lock_guard<std::mutex> lock(g_param_lock);
    return g_mid;
}

float eq_get_high()
{
    std::lock_guard<std::mutex> lock(g_param_lock);
    return g_high;
}

bool eq_sections(stereo_biquad* sections[3])
{
    if (!g_initialized)
        return false;
    sections[0] = &g_low_filter;
    sections[1] = &g_mid_filter;
    sections[2] = &g_high_filter;
    return true;
}

// Reads the coefficients without the lock: the engine's parameter lock keeps
// the setters out while a block is processed.
void eq_process(const float* in, float* out, int frames)
{
    if (frames <= 0)
        return;
    const size_t samples = static_cast<size_t>(frames) * 2;
    if (!g_initialized) {
        if (in != out)
            memmove(out, in, samples * sizeof(float));
        return;
    }
    stereo_biquad* const chain[] = { &g_low_filter, &g_mid_filter, &g_high_filter };
    biquadCascade(chain, in, out, frames);
    for (stereo_biquad* f : chain)
        biquadRecoverStates(*f);
}
