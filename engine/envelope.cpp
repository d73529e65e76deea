// Key click: a key's bus contacts bounce for a few milliseconds when they
// close or open. Each envelope is one fragment of progress from the old gain
// (0) towards the new one (1); the click models put a random burst of partial
// contact into it. Attack envelopes serve wheels that start or change,
// release envelopes wheels that stop.
#include "tonegen.h"

#include "modules.h"
#include "randomDraw.h"

#include <algorithm>
#include <cmath>
#include <numbers>

enum { envClick = 0, envCosine = 1, envLinear = 2, envShelf = 3 };

int defaultClickMinLength(double sampleRate)
{
    return std::min(128, static_cast<int>(std::floor(sampleRate * 8.0 / 22050.0)));
}

int defaultClickMaxLength(double sampleRate)
{
    return std::min(128, static_cast<int>(std::ceil(sampleRate * 40.0 / 22050.0)));
}

static double drawUnit()
{
    return static_cast<double>(drawRandom()) / static_cast<double>(randomDrawMax);
}

// Partial contact: every sample of the burst passes 1 - 2 x level x r, never below 0.
static void fillBurst(float* env, int first, int count, double clickLevel)
{
    for (int j = first; j < first + count; ++j)
        env[j] = static_cast<float>(std::max(0.0, 1.0 - 2.0 * clickLevel * drawUnit()));
}

// One-pole smoothing in place, each step using the already smoothed neighbour.
static void smooth(float* env)
{
    env[0] = env[0] / 2.0f;
    for (int j = 1; j < fragmentFrames; ++j)
        env[j] = (env[j - 1] + env[j]) / 2.0f;
}

static void fillRange(float* env, int first, int end, float value)
{
    for (int j = first; j < end; ++j)
        env[j] = value;
}

static void buildClickAttack(float* a, int minLength, int maxLength, double clickLevel)
{
    const int length = std::min(127, minLength + drawRandom() % std::max(1, maxLength - minLength));
    const int start = drawRandom() % (fragmentFrames - length);
    fillRange(a, 0, start, 0.0f);
    fillBurst(a, start, length, clickLevel);
    fillRange(a, start + length, fragmentFrames, 1.0f);
    smooth(a);
}

// A clean step in two thirds, after a random delay.
static void buildShelf(float* env, int minLength, int maxLength)
{
    const int delay = drawRandom() % std::max(1, maxLength - minLength);
    const int m = delay < 1 ? 0 : std::min(delay, 126);
    fillRange(env, 0, m, 0.0f);
    env[m] = 1.0f / 3.0f;
    env[m + 1] = 2.0f / 3.0f;
    fillRange(env, m + 2, fragmentFrames, 1.0f);
}

// Release burst: 8 to 39 samples, starting within the first 119.
static void buildClickRelease(float* r, double clickLevel)
{
    const int extra = drawRandom() % 32;
    const int start = drawRandom() % (120 - extra);
    fillRange(r, 0, start, 0.0f);
    fillBurst(r, start, extra + 8, clickLevel);
    fillRange(r, start + extra + 8, fragmentFrames, 1.0f);
    smooth(r);
}

static void buildLinear(float* env)
{
    for (int j = 0; j < fragmentFrames; ++j)
        env[j] = static_cast<float>(j) / 128.0f;
}

// A burst length not yet derived (negative) takes the value the build would
// give it, so a rebuild before the build stays inside the arrays.
static int usableLength(int configured, int derived)
{
    if (configured < 0)
        return derived;
    return std::min(configured, 128);
}

void initEnvelopes(tonegen_module* t)
{
    const int minLength = usableLength(t->clickMinLength, defaultClickMinLength(SampleRateD));
    const int maxLength = usableLength(t->clickMaxLength, defaultClickMaxLength(SampleRateD));
    const double pi = std::numbers::pi;

    // The draws happen in exactly this order, envelope pair by envelope pair.
    for (int e = 0; e < numEnvelopes; ++e) {
        float* a = t->attackEnvelopes[e];
        float* r = t->releaseEnvelopes[e];

        if (t->attackModel == envClick)
            buildClickAttack(a, minLength, maxLength, t->attackClickLevel);
        if (t->attackModel == envShelf)
            buildShelf(a, minLength, maxLength);
        if (t->releaseModel == envShelf)
            buildShelf(r, minLength, maxLength);
        if (t->releaseModel == envClick)
            buildClickRelease(r, t->releaseClickLevel);
        if (t->attackModel == envCosine)
            for (int j = 0; j < fragmentFrames; ++j)
                a[j] = static_cast<float>(0.5 + 0.5 * std::cos(pi * (127 - j) / 127.0));
        if (t->releaseModel == envCosine)
            for (int j = 0; j < fragmentFrames; ++j)
                r[j] = static_cast<float>(0.5 - 0.5 * std::cos(pi * j / 127.0));
        if (t->attackModel == envLinear)
            buildLinear(a);
        if (t->releaseModel == envLinear)
            buildLinear(r);
    }

    for (int e = 0; e < numEnvelopes; ++e)
        for (int j = 0; j < fragmentFrames; ++j) {
            t->attackEnvelopes[e][j] *= t->keyclickGain;
            t->releaseEnvelopes[e][j] *= t->keyclickGain;
        }
}

void setKeyclickGain(tonegen_module* t, float gain)
{
    // A value that is not a number counts as 0, so no envelope turns NaN.
    t->keyclickGain = clampToRange(gain, keyclickLevelRange);
    initEnvelopes(t);
}

void setEnvAttackModel(tonegen_module* t, int model)
{
    if (model >= envClick && model <= envShelf)
        t->attackModel = model;
}

void setEnvReleaseModel(tonegen_module* t, int model)
{
    if (model >= envClick && model <= envShelf)
        t->releaseModel = model;
}

void setEnvAttackClickLevel(tonegen_module* t, double level)
{
    t->attackClickLevel = static_cast<float>(level);
    initEnvelopes(t);
}

void setEnvReleaseClickLevel(tonegen_module* t, double level)
{
    t->releaseClickLevel = static_cast<float>(level);
    initEnvelopes(t);
}

void setEnvAtkClkMinLength(tonegen_module* t, double x)
{
    if (x >= 0.0 && x <= 1.0)
        t->clickMinLength = static_cast<int>(x * 128.0);
}

void setEnvAtkClkMaxLength(tonegen_module* t, double x)
{
    if (x >= 0.0 && x <= 1.0)
        t->clickMaxLength = static_cast<int>(x * 128.0);
}

void recomputeEnvelopes(tonegen_module* t)
{
    initEnvelopes(t);
}
