/*
 * Keeps three band settings and turns them into the coefficients of three stereo filter sections
 * run in series. A setter goes through setBand, which limits the value, rebuilds all three
 * sections and logs the change; eq_process then runs audio through them, or copies it unchanged
 * while the equaliser is not initialised. Settings, filters and the initialised flag are shared at
 * file level. eq_init has to come first, since setters are ignored until then.
 */
#include "eq.h"

#include "engineLog.h"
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


// Setting 5 is flat; the shelves move 3 dB and the peak 2 dB per step.
float lowDb() { return (g_low - 5.0f) * 3.0f; }
// Setting 7 gives +4 dB here and +6 dB on a shelf; the ends 0 and 10 give 10 dB of cut or boost
// here and 15 dB on a shelf.
float midDb() { return (g_mid - 5.0f) * 2.0f; }
float highDb() { return (g_high - 5.0f) * 3.0f; }

// Lines are formatted under g_param_lock and written after it is released.
using Line = char[128];

// Writes the "Filters updated" line into line.
void update_eq_filters(Line& line)
{
    const float rate = static_cast<float>(g_sample_rate);
    biquadLowShelf(g_low_filter, 120.0f, lowDb(), rate);
    biquadPeak(g_mid_filter, 800.0f, 1.5f, midDb(), rate);
    biquadHighShelf(g_high_filter, 3000.0f, highDb(), rate);
    // The parameter is a reference to the array, so sizeof yields its 128 bytes, not the size of a
    // pointer.
    snprintf(line, sizeof line, "[EQ_DSP] Filters updated: LOW=%.1fdB, MID=%.1fdB, HIGH=%.1fdB\n", lowDb(), midDb(),
             highDb());
}

// The setting pointer and bandDb must belong to the same band, because bandDb reads the global
// that the pointer changes.
void setBand(float* setting, float (*bandDb)(), const char* label, float value)
{
    if (std::isnan(value))  // no meaningful setting
        return;
    // Left unfilled on purpose: every early return below leaves the function before either line is
    // written.
    Line filters, changed;
    {
        std::lock_guard<std::mutex> lock(g_param_lock);
        if (!g_initialized)
            return;
        const float v = clampToRange(value, eqSettingRange);
        // Compared after limiting, so pushing a band further past its end neither rebuilds the
        // filters nor logs.
        if (v == *setting)
            return;
        const float old = *setting;
        *setting = v;
        // Must follow the store above, as the gains are computed from the globals.
        update_eq_filters(filters);
        snprintf(changed, sizeof changed, "[EQ_DSP] %s changed: %.1f -> %.1f (%.1fdB)\n", label, old, v, bandDb());
    }
    engineLog("%s", filters);
    engineLog("%s", changed);
}

} // namespace

int eq_init(int sampleRate)
{
    Line filters, initialized;
    {
        std::lock_guard<std::mutex> lock(g_param_lock);
        // Tested before the rate, so a repeated call returns 0 and keeps the first rate whatever
        // it is given.
        if (g_initialized)
            return 0;
        // A rate of 0 or less would give non-finite coefficients.
        if (sampleRate <= 0)
            return -1;
        g_sample_rate = sampleRate;
        biquadPassThrough(g_low_filter);
        biquadPassThrough(g_mid_filter);
        biquadPassThrough(g_high_filter);
        update_eq_filters(filters);
        g_initialized = true;
        snprintf(initialized, sizeof initialized,
                 "[Corvanthe] 3-Band EQ initialized: SR=%d Hz, LOW=%.1f, MID=%.1f, HIGH=%.1f\n", sampleRate, g_low,
                 g_mid, g_high);
    }
    engineLog("%s", filters);
    engineLog("%s", initialized);
    return 0;
}

void eq_cleanup()
{
    {
        std::lock_guard<std::mutex> lock(g_param_lock);
        if (!g_initialized)
            return;
        // Only the flag falls. The settings stay, and the next eq_init builds its filters from
        // them.
        g_initialized = false;
    }
    engineLog("[Corvanthe] 3-Band EQ cleanup\n");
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
    // Waits for a setter in progress; also answers before eq_init, with the default 5 or the last
    // setting kept.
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
    // The sections are file-level objects, so the pointers stay valid, but a setter rewrites the
    // coefficients behind them.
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
    // Two samples per frame, left and right interleaved.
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
