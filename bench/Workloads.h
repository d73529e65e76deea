// The benchmark workloads, shared by the timing benchmark and the memory
// probe: an engine whose callback is driven by hand, the effect settings of
// the full chain and the keys held.
#pragma once

#include "engine/tonegen.h"
#include "engine_host/engine.h"
#include "engine_host/engine_instance.h"
#include "engine_host/midi.h"
#include "engine_host/render.h"

#include <algorithm>
#include <vector>

namespace bench {

constexpr int sampleRate = 48000;
constexpr int callbackFrames = 64;

struct Workload {
    bool effects;           // overdrive, rotary fast, amplifier with cabinet, tilted equaliser
    std::vector<int> keys;  // tone generator keys: 0-60 upper, 64-124 lower, 128-159 pedal
};

inline corvanthe_engine* createEngine()
{
    const corvanthe_engine_config config { sampleRate, callbackFrames, -1, nullptr };
    corvanthe_engine* e = corvanthe_engine_create(&config);
    if (e) {
        resetRunState(e);
        e->running.store(true);  // the callback is driven here, without a stream
    }
    return e;
}

inline void destroyEngine(corvanthe_engine* e)
{
    e->running.store(false);
    corvanthe_engine_destroy(e);
}

// Effects on and keys down; then a second of callbacks, past the fade-in and
// every queued key, so that only steady rendering follows.
// The table of named controller functions: in the baseline commit it lived in
// the host's MIDI module, now in the engine's own.
template <class Modules>
auto* controlTable(Modules& modules)
{
    if constexpr (requires { modules.controls; })
        return modules.controls;
    else
        return modules.midicfg;
}

inline void prepare(corvanthe_engine* e, const Workload& w)
{
    if (w.effects) {
        callMIDIControlFunction(controlTable(e->modules), "overdrive.enable", 127);
        callMIDIControlFunction(controlTable(e->modules), "rotary.speed-preset", 127);
        audio_engine_set_amp_enabled(e, true);
        audio_engine_set_amp_cabinet(e, 1);
        audio_engine_set_eq_low(e, 7.0f);
        audio_engine_set_eq_high(e, 3.0f);
    }
    // Keys go straight to the tone generator: the timing is of rendering.
    for (int key : w.keys)
        oscKeyOn(e->modules.tonegen, static_cast<unsigned char>(key));
    float out[2 * callbackFrames];
    for (int i = 0; i < sampleRate / callbackFrames; ++i)
        portaudio_callback(nullptr, out, callbackFrames, nullptr, 0, e);
}

// A second of what reaches the rotary speaker in a prepared chain, recorded
// callback by callback.
inline std::vector<float> rotaryInput(corvanthe_engine* e)
{
    // A callback renders its frames in one chunk: the reverb's block holds them all.
    static_assert(callbackFrames <= chunkFrames);
    constexpr int blocks = sampleRate / callbackFrames;
    std::vector<float> input(static_cast<size_t>(blocks) * callbackFrames);
    float out[2 * callbackFrames];
    for (int b = 0; b < blocks; ++b) {
        portaudio_callback(nullptr, out, callbackFrames, nullptr, 0, e);
        std::copy(e->reverb_block, e->reverb_block + callbackFrames, input.begin() + b * callbackFrames);
    }
    return input;
}

inline Workload sixteenKeys()
{
    return { true, { 24, 28, 31, 36, 40, 43, 64 + 12, 64 + 16, 64 + 19, 64 + 22, 64 + 26, 64 + 29, 128, 128 + 7,
                     128 + 12, 128 + 19 } };
}

inline Workload everyKey()
{
    Workload w { true, {} };
    for (int k = 0; k <= 60; ++k)
        w.keys.push_back(k);
    for (int k = 64; k <= 124; ++k)
        w.keys.push_back(k);
    for (int k = 128; k <= 159; ++k)
        w.keys.push_back(k);
    return w;
}

inline Workload noKey()
{
    return { true, {} };
}

} // namespace bench
