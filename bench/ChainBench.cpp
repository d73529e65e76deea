// The whole render chain as the audio callback runs it, on named workloads.
// Reports, per workload, the real-time factor (seconds of audio rendered per
// CPU second on one core) and the worst 64-frame callback as a share of its
// period, as the 99.9th percentile beside the maximum (on a shared machine
// the maximum alone is mostly the scheduler's); the creation workload
// reports the engine instance's heap size. scripts/bench runs this program
// built from the current tree and from a recorded earlier commit, and
// compares them.
#include "Workloads.h"

#include "engine/whirl.h"

#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bench::callbackFrames;
using bench::sampleRate;

// Times every call of render and sets the counters; period is the audio
// time one call renders.
template <typename Render>
void timeCalls(benchmark::State& state, double periodSeconds, Render&& render)
{
    std::vector<double> took;
    took.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        render();
        took.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * periodSeconds, benchmark::Counter::kIsRate);
    if (took.empty())
        return;
    const size_t p999 = std::min(took.size() - 1, static_cast<size_t>(0.999 * static_cast<double>(took.size())));
    std::nth_element(took.begin(), took.begin() + static_cast<std::ptrdiff_t>(p999), took.end());
    state.counters["worst_p999_share"] = took[p999] / periodSeconds;
    state.counters["worst_max_share"] = *std::max_element(took.begin(), took.end()) / periodSeconds;
}

void runWorkload(benchmark::State& state, const bench::Workload& w)
{
    corvanthe_engine* e = bench::createEngine();
    if (!e) {
        state.SkipWithError("engine creation failed");
        return;
    }
    bench::prepare(e, w);
    std::vector<float> out(2 * callbackFrames);
    timeCalls(state, static_cast<double>(callbackFrames) / sampleRate, [&] {
        portaudio_callback(nullptr, out.data(), callbackFrames, nullptr, 0, e);
        benchmark::DoNotOptimize(out.data());
    });
    bench::destroyEngine(e);
}

// The tone generator alone: whole fragments, no effects; the worst share is
// of the fragment's period.
void BM_ToneGeneratorTenKeys(benchmark::State& state)
{
    corvanthe_engine* e = bench::createEngine();
    if (!e) {
        state.SkipWithError("engine creation failed");
        return;
    }
    tonegen_module* t = e->modules.tonegen;
    for (int key : { 12, 16, 19, 24, 28, 31, 36, 40, 43, 48 })
        oscKeyOn(t, static_cast<unsigned char>(key));
    float fragment[chunkFrames];
    for (int i = 0; i < sampleRate / chunkFrames; ++i)
        oscGenerateFragment(t, fragment);
    timeCalls(state, static_cast<double>(chunkFrames) / sampleRate, [&] {
        oscGenerateFragment(t, fragment);
        benchmark::DoNotOptimize(fragment);
    });
    bench::destroyEngine(e);
}

// Sixteen keys over the three manuals through every effect.
void BM_FullChainSixteenKeys(benchmark::State& state)
{
    runWorkload(state, bench::sixteenKeys());
}

// Every key of all three manuals held, through every effect.
void BM_FullChainEveryKey(benchmark::State& state)
{
    runWorkload(state, bench::everyKey());
}

// Every effect and no key: the chain's fixed cost.
void BM_FullChainNoKey(benchmark::State& state)
{
    runWorkload(state, bench::noKey());
}

// The rotary speaker alone, fast, on what reaches it in the sixteen-key
// chain: a second of its input is recorded from the running chain, then
// played to it again and again in the callback's blocks, with the
// callback's denormal flushing.
void BM_RotarySpeakerAlone(benchmark::State& state)
{
    corvanthe_engine* e = bench::createEngine();
    if (!e) {
        state.SkipWithError("engine creation failed");
        return;
    }
    bench::prepare(e, bench::sixteenKeys());
    const std::vector<float> input = bench::rotaryInput(e);
    constexpr int blocks = sampleRate / callbackFrames;
    std::vector<float> out(2 * callbackFrames);
    whirl_module* w = e->modules.whirl;
    const unsigned savedCsr = _mm_getcsr();
    _mm_setcsr(savedCsr | 0x8040);  // flush-to-zero and denormals-are-zero, as the callback
    int b = 0;
    timeCalls(state, static_cast<double>(callbackFrames) / sampleRate, [&] {
        whirlProc(w, input.data() + b * callbackFrames, out.data(), out.data() + callbackFrames, callbackFrames);
        benchmark::DoNotOptimize(out.data());
        b = b + 1 < blocks ? b + 1 : 0;
    });
    _mm_setcsr(savedCsr);
    bench::destroyEngine(e);
}

// Large blocks come from mmap and are counted apart from the heap's arenas.
size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

void BM_EngineCreation(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = heapInUse();
        corvanthe_engine* e = bench::createEngine();
        bytes = heapInUse() - before;
        if (!e) {
            state.SkipWithError("engine creation failed");
            break;
        }
        bench::destroyEngine(e);
    }
    state.counters["instance_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

BENCHMARK(BM_ToneGeneratorTenKeys);
BENCHMARK(BM_FullChainSixteenKeys);
BENCHMARK(BM_FullChainEveryKey);
BENCHMARK(BM_FullChainNoKey);
BENCHMARK(BM_RotarySpeakerAlone);
BENCHMARK(BM_EngineCreation)->Iterations(5)->Unit(benchmark::kMillisecond);

}

// The engine writes its log lines to standard output and PortAudio's probing
// to standard error; both go to /dev/null so the report stays readable.
int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    fflush(stdout);
    const int reportFd = dup(1);
    const int devNull = open("/dev/null", O_WRONLY);
    dup2(devNull, 1);
    dup2(devNull, 2);
    std::ofstream report("/proc/self/fd/" + std::to_string(reportFd));
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream(&report);
    reporter.SetErrorStream(&report);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
