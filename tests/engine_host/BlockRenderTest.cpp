// The block-wise effects against the per-sample reference they replaced:
// ten seconds of each benchmark workload through the whole chain must come
// out the same, sample for sample.
#include "ScalarReference.h"

#include "engine/randomDraw.h"
#include "engine/tonegen.h"
#include "engine/vectorLanes.h"
#include "engine_host/engine.h"
#include "engine_host/engine_instance.h"
#include "engine_host/midi.h"
#include "engine_host/render.h"

#include "Capture.h"
#include "TestAudioDevice.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

namespace {

constexpr int sampleRate = 48000;
constexpr int renderSeconds = 10;

// Both engines draw the same numbers at their build, so their wheels, dither
// and click bursts are alike.
uint32_t randomState;
int scriptedRandom()
{
    randomState = randomState * 1103515245u + 12345u;
    return static_cast<int>(randomState >> 1);
}

corvanthe_engine* createEngine(int callbackFrames)
{
    randomState = 1;
    const corvanthe_engine_config config { sampleRate, callbackFrames, -1, nullptr };
    return corvanthe_engine_create(&config);
}

// The benchmark's effect settings: overdrive, rotary fast, amplifier with the
// first cabinet, equaliser with low 7 and high 3.
constexpr float cabinetCutoffHz = 5000.0f;
constexpr float cabinetQ = 0.7f;

void setUpEffects(corvanthe_engine* e)
{
    callMIDIControlFunction(e->modules.midicfg, "overdrive.enable", 127);
    callMIDIControlFunction(e->modules.midicfg, "rotary.speed-preset", 127);
}

// The callback's floating-point mode: denormals flushed for the whole render.
class FlushDenormals {
public:
    FlushDenormals() : saved(_mm_getcsr()) { _mm_setcsr(saved | 0x8040); }
    ~FlushDenormals() { _mm_setcsr(saved); }

private:
    unsigned saved;
};

// Sample-for-sample comparison of a stream, with the first and the largest difference.
struct Comparison {
    void add(const float* actual, const float* expected, size_t n)
    {
        for (size_t i = 0; i < n; ++i, ++count) {
            peak = std::max(peak, std::fabs(static_cast<double>(expected[i])));
            const double d = std::fabs(static_cast<double>(actual[i]) - expected[i]);
            if (!(d == 0.0)) {
                if (differing++ == 0)
                    first = count;
                largest = std::max(largest, d);
            }
        }
    }
    std::string describe() const
    {
        return "first at sample " + std::to_string(first) + ", largest difference " + std::to_string(largest / peak) +
               " of the peak";
    }
    double peak = 0.0, largest = 0.0;
    long count = 0, differing = 0, first = -1;
};

struct Workload {
    const char* name;
    std::vector<int> keys;
    int callbackFrames;
    bool playing = false;  // scanner and percussion on, a key struck or released every 50 callbacks
};

std::vector<int> everyKey()
{
    std::vector<int> keys;
    for (int k = 0; k < numKeys; ++k)
        if (k <= 60 || (k >= 64 && k <= 124) || k >= 128)
            keys.push_back(k);
    return keys;
}

void PrintTo(const Workload& w, std::ostream* os)
{
    *os << w.name;
}

// A workload, rendered with the processor's wide vectors or the four-float lanes.
using Case = std::tuple<Workload, bool>;

class BlockRender : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override
    {
        if (wide() && !processorHasWideLanes())
            GTEST_SKIP() << "no wide vectors on this processor";
        setRandomSource(scriptedRandom);
        wideLanes = wide();
    }
    void TearDown() override
    {
        setRandomSource(nullptr);
        wideLanes = processorHasWideLanes();
    }
    const Workload& workload() const { return std::get<0>(GetParam()); }
    bool wide() const { return std::get<1>(GetParam()); }
    TestAudioDevice device;
    OutputCapture quiet;
};

TEST_P(BlockRender, TenSecondsMatchThePerSampleReference)
{
    const int callbackFrames = workload().callbackFrames;
    corvanthe_engine* engine = createEngine(callbackFrames);
    corvanthe_engine* reference = createEngine(callbackFrames);
    ASSERT_NE(engine, nullptr);
    ASSERT_NE(reference, nullptr);
    // The amplifier and equaliser are process-wide: set once, after both builds.
    audio_engine_set_amp_enabled(engine, true);
    audio_engine_set_amp_cabinet(engine, 1);
    audio_engine_set_eq_low(engine, 7.0f);
    audio_engine_set_eq_high(engine, 3.0f);
    ReferenceStereoStage stage(sampleRate, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, cabinetCutoffHz, cabinetQ, 7.0f, 5.0f,
                               3.0f);
    for (corvanthe_engine* e : { engine, reference }) {
        setUpEffects(e);
        for (int key : workload().keys)
            oscKeyOn(e->modules.tonegen, static_cast<unsigned char>(key));
        if (workload().playing) {
            setVibratoUpper(e->modules.tonegen, 1);
            setVibratoLower(e->modules.tonegen, 1);
            setPercEnableFromMIDI(e->modules.tonegen, 127);
        }
    }

    FlushDenormals flush;
    std::vector<float> out(2 * callbackFrames), expected(2 * callbackFrames);
    Comparison output, rotary;
    const long blocks = static_cast<long>(renderSeconds) * sampleRate / callbackFrames;
    for (long b = 0; b < blocks; ++b) {
        if (workload().playing && b % 50 == 0) {
            const int key = workload().keys[static_cast<size_t>(b / 50) % workload().keys.size()];
            for (corvanthe_engine* e : { engine, reference })
                (e->modules.tonegen->keyDown[key] ? oscKeyOff : oscKeyOn)(e->modules.tonegen,
                                                                          static_cast<unsigned char>(key));
        }
        renderBlock(engine, out.data(), callbackFrames);
        referenceRenderBlock(reference, stage, expected.data(), callbackFrames);
        output.add(out.data(), expected.data(), out.size());
        // Without keys the amplifier's soft clip rounds the rotary speaker's
        // tiny anti-denormal signal to 0, so the rotary speaker's own output
        // is compared as well: its last chunk.
        const int chunk = (callbackFrames - 1) % chunkFrames + 1;
        rotary.add(engine->rotary_left, reference->rotary_left, chunk);
        rotary.add(engine->rotary_right, reference->rotary_right, chunk);
    }
    EXPECT_GT(rotary.peak, 0.0) << "the comparison saw signal";
    if (!workload().keys.empty()) {
        EXPECT_GT(output.peak, 0.01) << "the comparison saw signal";
    }
    EXPECT_EQ(rotary.differing, 0) << rotary.describe();
    EXPECT_EQ(output.differing, 0) << output.describe();

    corvanthe_engine_destroy(reference);
    corvanthe_engine_destroy(engine);
}

const std::vector<int> sixteenKeys = { 24, 28, 31, 36, 40, 43, 64 + 12, 64 + 16, 64 + 19, 64 + 22, 64 + 26, 64 + 29,
                                       128, 128 + 7, 128 + 12, 128 + 19 };

// The benchmark's callbacks of 64 frames; once callbacks of 301 frames
// (chunks of 128, 128 and 45 frames that end inside the lanes); and once
// keys struck and released with the scanner and the percussion sounding.
const Workload workloads[] = {
    { "SixteenKeys", sixteenKeys, 64 },
    { "EveryKey", everyKey(), 64 },
    { "NoKey", {}, 64 },
    { "SixteenKeysUnevenChunks", sixteenKeys, 301 },
    { "Playing", sixteenKeys, 64, true },
};

INSTANTIATE_TEST_SUITE_P(FullChain, BlockRender, ::testing::Combine(::testing::ValuesIn(workloads), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "EightLanes" : "FourLanes");
                         });

} // namespace
