// The block-wise render against the per-sample code it replaced:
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
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int sampleRate = 48000;
// The sanitizer pass looks for memory faults, which two seconds show as well.
#if defined(__SANITIZE_ADDRESS__)
constexpr int renderSeconds = 2;
#else
constexpr int renderSeconds = 10;
#endif

// Every engine draws the same numbers at its build, so their wheels, dither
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

// The first cabinet's low-pass, for the reference's stereo stage.
constexpr float cabinetCutoffHz = 5000.0f;
constexpr float cabinetQ = 0.7f;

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
        char text[120];
        snprintf(text, sizeof text, "first at sample %ld, largest difference %.3g of the peak", first,
                 peak > 0.0 ? largest / peak : largest);
        return text;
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

// A new engine with the workload's keys and the benchmark's effect settings:
// overdrive, rotary fast, amplifier with the first cabinet, equaliser with
// low 7 and high 3. The amplifier and equaliser are process-wide, so their
// settings follow each build.
corvanthe_engine* prepare(const Workload& w)
{
    corvanthe_engine* e = createEngine(w.callbackFrames);
    if (!e)
        return nullptr;
    audio_engine_set_amp_enabled(e, true);
    audio_engine_set_amp_cabinet(e, 1);
    audio_engine_set_eq_low(e, 7.0f);
    audio_engine_set_eq_high(e, 3.0f);
    callMIDIControlFunction(e->modules.controls, "overdrive.enable", 127);
    callMIDIControlFunction(e->modules.controls, "rotary.speed-preset", 127);
    tonegen_module* t = e->modules.tonegen;
    for (int key : w.keys)
        oscKeyOn(t, static_cast<unsigned char>(key));
    if (w.playing) {
        setVibratoUpper(t, 1);
        setVibratoLower(t, 1);
        setPercEnableFromMIDI(t, 127);
    }
    return e;
}

// Renders the workload block by block with render(e, interleaved), keeping
// the output and the rotary speaker's last chunk of every block: without
// keys the amplifier's soft clip rounds the rotary speaker's tiny
// anti-denormal signal to 0, so that is compared as well.
template <typename RenderBlock>
void renderWorkload(corvanthe_engine* e, const Workload& w, RenderBlock&& render, std::vector<float>& output,
                    std::vector<float>& rotary)
{
    FlushDenormals flush;
    const int frames = w.callbackFrames;
    const int chunk = (frames - 1) % chunkFrames + 1;
    std::vector<float> out(2 * static_cast<size_t>(frames));
    const long blocks = static_cast<long>(renderSeconds) * sampleRate / frames;
    for (long b = 0; b < blocks; ++b) {
        if (w.playing && b % 50 == 0) {
            const int key = w.keys[static_cast<size_t>(b / 50) % w.keys.size()];
            tonegen_module* t = e->modules.tonegen;
            (t->keyDown[key] ? oscKeyOff : oscKeyOn)(t, static_cast<unsigned char>(key));
        }
        render(e, out.data());
        output.insert(output.end(), out.begin(), out.end());
        rotary.insert(rotary.end(), e->rotary_left, e->rotary_left + chunk);
        rotary.insert(rotary.end(), e->rotary_right, e->rotary_right + chunk);
    }
}

class BlockRender : public ::testing::TestWithParam<Workload> {
protected:
    void SetUp() override { setRandomSource(scriptedRandom); }
    void TearDown() override
    {
        setRandomSource(nullptr);
        wideLanes = processorHasWideLanes();
    }
    TestAudioDevice device;
    OutputCapture quiet;
};

// The reference renders once; the engine renders with the four-float lanes
// and, where the processor has them, with the wide vectors.
TEST_P(BlockRender, TenSecondsMatchThePerSampleReference)
{
    const Workload& w = GetParam();
    std::vector<float> expectedOutput, expectedRotary;
    {
        corvanthe_engine* reference = prepare(w);
        ASSERT_NE(reference, nullptr);
        ReferenceStereoStage stage(sampleRate, 5.0f, 5.0f, 5.0f, 5.0f, 5.0f, cabinetCutoffHz, cabinetQ, 7.0f, 5.0f,
                                   3.0f);
        renderWorkload(
            reference, w, [&](corvanthe_engine* e, float* out) { referenceRenderBlock(e, stage, out, w.callbackFrames); },
            expectedOutput, expectedRotary);
        corvanthe_engine_destroy(reference);
    }
    for (const bool wide : { false, true }) {
        if (wide && !processorHasWideLanes())
            continue;
        SCOPED_TRACE(wide ? "eight lanes" : "four lanes");
        wideLanes = wide;
        corvanthe_engine* engine = prepare(w);
        ASSERT_NE(engine, nullptr);
        std::vector<float> output, rotary;
        renderWorkload(
            engine, w, [&](corvanthe_engine* e, float* out) { renderBlock(e, out, w.callbackFrames); }, output,
            rotary);
        corvanthe_engine_destroy(engine);

        Comparison outputs, rotaries;
        outputs.add(output.data(), expectedOutput.data(), output.size());
        rotaries.add(rotary.data(), expectedRotary.data(), rotary.size());
        EXPECT_GT(rotaries.peak, 0.0) << "the comparison saw signal";
        if (!w.keys.empty()) {
            EXPECT_GT(outputs.peak, 0.01) << "the comparison saw signal";
        }
        EXPECT_EQ(rotaries.differing, 0) << "rotary speaker: " << rotaries.describe();
        EXPECT_EQ(outputs.differing, 0) << "output: " << outputs.describe();
    }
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

INSTANTIATE_TEST_SUITE_P(FullChain, BlockRender, ::testing::ValuesIn(workloads),
                         [](const ::testing::TestParamInfo<Workload>& info) { return info.param.name; });

} // namespace
