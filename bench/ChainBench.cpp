// The whole render chain as the audio callback runs it, on named workloads.
// Reports, per workload, the real-time factor (seconds of audio rendered per
// CPU second on one core) and the worst 64-frame callback as a share of its
// period; the creation workload reports the engine instance's heap size.
// Goals of this version: full chain with 16 keys >= 100x real time, every key
// >= 40x, worst callback < 10 % of its period, instance < 8 MB.
#include "engine/tonegen.h"
#include "engine_host/engine.h"
#include "engine_host/engine_instance.h"
#include "engine_host/midi.h"
#include "engine_host/render.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int sampleRate = 48000;
constexpr int callbackFrames = 64;

struct Workload {
    bool effects;  // overdrive, rotary fast, amplifier with cabinet, tilted equaliser
    std::vector<int> keys;  // tone generator keys: 0-60 upper, 64-124 lower, 128-159 pedal
};

corvanthe_engine* createEngine()
{
    const corvanthe_engine_config config { sampleRate, callbackFrames, -1, nullptr };
    corvanthe_engine* e = corvanthe_engine_create(&config);
    if (e) {
        resetRunState(e);
        e->running.store(true);  // the callback is driven here, without a stream
    }
    return e;
}

void runWorkload(benchmark::State& state, const Workload& w)
{
    corvanthe_engine* e = createEngine();
    if (!e) {
        state.SkipWithError("engine creation failed");
        return;
    }
    if (w.effects) {
        callMIDIControlFunction(e->modules.controls, "overdrive.enable", 127);
        callMIDIControlFunction(e->modules.controls, "rotary.speed-preset", 127);
        audio_engine_set_amp_enabled(e, true);
        audio_engine_set_amp_cabinet(e, 1);
        audio_engine_set_eq_low(e, 7.0f);
        audio_engine_set_eq_high(e, 3.0f);
    }
    // Keys go straight to the tone generator: the timing is of rendering.
    for (int key : w.keys)
        oscKeyOn(e->modules.tonegen, static_cast<unsigned char>(key));

    std::vector<float> out(2 * callbackFrames);
    // Past the fade-in and every queued key, so that only steady rendering is timed.
    for (int i = 0; i < sampleRate / callbackFrames; ++i)
        portaudio_callback(nullptr, out.data(), callbackFrames, nullptr, 0, e);

    double worstSeconds = 0.0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        portaudio_callback(nullptr, out.data(), callbackFrames, nullptr, 0, e);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        if (took.count() > worstSeconds)
            worstSeconds = took.count();
        benchmark::DoNotOptimize(out.data());
    }
    const double periodSeconds = static_cast<double>(callbackFrames) / sampleRate;
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * periodSeconds, benchmark::Counter::kIsRate);
    state.counters["worst_callback_share"] = worstSeconds / periodSeconds;
    e->running.store(false);
    corvanthe_engine_destroy(e);
}

std::vector<int> keyRange(int first, int last)
{
    std::vector<int> keys;
    for (int k = first; k <= last; ++k)
        keys.push_back(k);
    return keys;
}

// The tone generator alone: whole fragments, no effects.
void BM_ToneGeneratorTenKeys(benchmark::State& state)
{
    corvanthe_engine* e = createEngine();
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
    double worstSeconds = 0.0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        oscGenerateFragment(t, fragment);
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - begin;
        if (took.count() > worstSeconds)
            worstSeconds = took.count();
        benchmark::DoNotOptimize(fragment);
    }
    // Per fragment of 128 frames; the worst share is of the fragment's period.
    const double periodSeconds = static_cast<double>(chunkFrames) / sampleRate;
    state.counters["realtime_factor"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * periodSeconds, benchmark::Counter::kIsRate);
    state.counters["worst_callback_share"] = worstSeconds / periodSeconds;
    e->running.store(false);
    corvanthe_engine_destroy(e);
}

// Sixteen keys over the three manuals through every effect.
void BM_FullChainSixteenKeys(benchmark::State& state)
{
    Workload w { true, { 24, 28, 31, 36, 40, 43, 64 + 12, 64 + 16, 64 + 19, 64 + 22, 64 + 26, 64 + 29, 128, 128 + 7,
                         128 + 12, 128 + 19 } };
    runWorkload(state, w);
}

// Every key of all three manuals held, through every effect.
void BM_FullChainEveryKey(benchmark::State& state)
{
    Workload w { true, {} };
    for (int k : keyRange(0, 60))
        w.keys.push_back(k);
    for (int k : keyRange(64, 124))
        w.keys.push_back(k);
    for (int k : keyRange(128, 159))
        w.keys.push_back(k);
    runWorkload(state, w);
}

void BM_EngineCreation(benchmark::State& state)
{
    size_t bytes = 0;
    for (auto _ : state) {
        const size_t before = mallinfo2().uordblks;
        corvanthe_engine* e = createEngine();
        bytes = mallinfo2().uordblks - before;
        if (!e) {
            state.SkipWithError("engine creation failed");
            break;
        }
        e->running.store(false);
        corvanthe_engine_destroy(e);
    }
    state.counters["instance_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

BENCHMARK(BM_ToneGeneratorTenKeys);
BENCHMARK(BM_FullChainSixteenKeys);
BENCHMARK(BM_FullChainEveryKey);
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
