// The whole render chain as the audio callback runs it, on named workloads.
// Reports, per workload, the real-time factor (seconds of audio rendered per
// CPU second on one core) and the worst 64-frame callback as a share of its
// period; the creation workload reports the engine instance's heap size.
// Goals of this version: full chain with 16 keys >= 100x real time, every key
// >= 40x, worst callback < 10 % of its period, instance < 8 MB.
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
    std::vector<std::pair<int, int>> keys;  // (channel, note): 0 upper, 1 lower, 2 pedal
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
        callMIDIControlFunction(e->modules.midicfg, "overdrive.enable", 127);
        callMIDIControlFunction(e->modules.midicfg, "rotary.speed-preset", 127);
        audio_engine_set_amp_enabled(e, true);
        audio_engine_set_amp_cabinet(e, 1);
        audio_engine_set_eq_low(e, 7.0f);
        audio_engine_set_eq_high(e, 3.0f);
    }
    for (const auto& [channel, note] : w.keys)
        corvanthe_engine_note_on(e, channel, note, 100);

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

std::vector<std::pair<int, int>> keyRange(int channel, int first, int last)
{
    std::vector<std::pair<int, int>> keys;
    for (int n = first; n <= last; ++n)
        keys.push_back({ channel, n });
    return keys;
}

void BM_ToneGeneratorTenKeys(benchmark::State& state)
{
    Workload w { false, {} };
    for (int n : { 48, 52, 55, 60, 64, 67, 72, 76, 79, 84 })
        w.keys.push_back({ 0, n });
    runWorkload(state, w);
}

void BM_FullChainSixteenKeys(benchmark::State& state)
{
    Workload w { true, {} };
    for (int n : { 60, 64, 67, 72, 76, 79 })
        w.keys.push_back({ 0, n });
    for (int n : { 48, 52, 55, 58, 62, 65 })
        w.keys.push_back({ 1, n });
    for (int n : { 36, 43, 48, 31 })
        w.keys.push_back({ 2, n });
    runWorkload(state, w);
}

void BM_FullChainEveryKey(benchmark::State& state)
{
    Workload w { true, {} };
    for (const auto& k : keyRange(0, 36, 96))
        w.keys.push_back(k);
    for (const auto& k : keyRange(1, 36, 96))
        w.keys.push_back(k);
    for (const auto& k : keyRange(2, 24, 55))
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
