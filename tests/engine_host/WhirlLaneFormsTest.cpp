// The rotary speaker alone against its per-sample reference, in every lane
// form the processor has: four floats, eight, and eight with the tables read
// through windows. The settings push the forms off their common paths:
// horn paths that cross, rotors too fast for a window, rotors changing speed
// and braking inside a call, calls that end inside a vector.
#include "ScalarReference.h"

#include "engine/vectorLanes.h"
#include "engine/whirl.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cstdint>
#include <vector>

namespace {

constexpr double sampleRate = 48000.0;

struct LaneForm {
    const char* name;
    bool wide, windows;
};

const LaneForm laneForms[] = {
    { "four lanes", false, false },
    { "eight lanes", true, false },
    { "eight lanes, table windows", true, true },
};

struct WhirlCase {
    const char* name;
    float hornRadiusCm, micDistanceCm;
    float hornFastRpm, drumFastRpm;
    float hornSlowRpm, drumSlowRpm;
    double brakePos;  // both rotors; 0 free stop
    size_t callFrames;
};

// Speeds and sizes at the ends of their ranges.
const WhirlCase cases[] = {
    { "Defaults", 19.2f, 42.0f, 423.36f, 357.3f, 40.32f, 36.0f, 0.0, 64 },
    { "CrossingHornPaths", 50.0f, 50.0f, 423.36f, 357.3f, 40.32f, 36.0f, 0.0, 64 },
    { "FastestRotors", 50.0f, 50.0f, 900.0f, 600.0f, 200.0f, 100.0f, 0.0, 64 },
    { "SlowestRotorsBraking", 9.0f, 42.0f, 100.0f, 60.0f, 5.0f, 5.0f, 0.3, 64 },
    { "UnevenCalls", 50.0f, 50.0f, 423.36f, 357.3f, 40.32f, 36.0f, 0.6, 301 },
};

void PrintTo(const WhirlCase& c, std::ostream* os)
{
    *os << c.name;
}

whirl_module* build(const WhirlCase& c)
{
    whirl_module* w = allocWhirl();
    if (!w)
        return nullptr;
    w->hornRadiusCm = c.hornRadiusCm;
    w->micDistanceCm = c.micDistanceCm;
    w->hornBrakePos = c.brakePos;
    w->drumBrakePos = c.brakePos;
    initWhirl(w, nullptr, sampleRate);
    whirlSetHornFastRpm(w, c.hornFastRpm);
    whirlSetDrumFastRpm(w, c.drumFastRpm);
    whirlSetHornSlowRpm(w, c.hornSlowRpm);
    whirlSetDrumSlowRpm(w, c.drumSlowRpm);
    return w;
}

// Slow, then fast, then stop: the rotors speed up and brake inside calls.
int presetAt(size_t frame)
{
    const size_t second = static_cast<size_t>(sampleRate);
    return frame < second / 2 ? 0 : frame < 2 * second ? 2 : 1;
}

class WhirlLaneForms : public ::testing::TestWithParam<WhirlCase> {
protected:
    void TearDown() override
    {
        wideLanes = processorHasWideLanes();
        tableWindows = processorHasTableWindows();
    }
};

TEST_P(WhirlLaneForms, ThreeSecondsMatchThePerSampleReference)
{
    const WhirlCase& c = GetParam();
    const unsigned savedCsr = _mm_getcsr();
    _mm_setcsr(savedCsr | 0x8040);  // flush-to-zero and denormals-are-zero, as the callback

    const size_t frames = 3 * static_cast<size_t>(sampleRate);
    std::vector<float> input(frames);
    uint32_t seed = 12345;
    for (float& x : input) {
        seed = seed * 1664525u + 1013904223u;
        x = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.6f;
    }

    std::vector<float> expectedLeft(frames), expectedRight(frames);
    whirl_module* reference = build(c);
    ASSERT_NE(reference, nullptr);
    for (size_t done = 0; done < frames; done += c.callFrames) {
        const size_t n = std::min(c.callFrames, frames - done);
        setRevSelect(reference, presetAt(done));
        referenceWhirlProc(reference, input.data() + done, expectedLeft.data() + done, expectedRight.data() + done,
                           n);
    }
    freeWhirl(reference);

    for (const LaneForm& form : laneForms) {
        if ((form.wide && !processorHasWideLanes()) || (form.windows && !processorHasTableWindows()))
            continue;
        SCOPED_TRACE(form.name);
        wideLanes = form.wide;
        tableWindows = form.windows;
        whirl_module* w = build(c);
        ASSERT_NE(w, nullptr);
        std::vector<float> left(frames), right(frames);
        for (size_t done = 0; done < frames; done += c.callFrames) {
            const size_t n = std::min(c.callFrames, frames - done);
            setRevSelect(w, presetAt(done));
            whirlProc(w, input.data() + done, left.data() + done, right.data() + done, n);
        }
        freeWhirl(w);

        long differing = 0, first = -1;
        for (size_t i = 0; i < frames; ++i)
            if (left[i] != expectedLeft[i] || right[i] != expectedRight[i])
                if (differing++ == 0)
                    first = static_cast<long>(i);
        EXPECT_EQ(differing, 0) << "first at sample " << first;
    }
    _mm_setcsr(savedCsr);
}

INSTANTIATE_TEST_SUITE_P(Whirl, WhirlLaneForms, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<WhirlCase>& info) { return info.param.name; });

} // namespace
