// The engine instance behind the handle, for the host's own files and tests.
// Fields the audio thread writes and other threads read are atomics; relaxed
// order is enough for them, except the ring indexes (release/acquire).
#pragma once

#include "../engine/modules.h"
#include "engine.h"
#include "midi.h"
#include "program.h"

#include <portaudio.h>

#include <atomic>
#include <cstdint>
#include <mutex>

constexpr int ringSize = 2048;
constexpr uint64_t ringMask = ringSize - 1;
constexpr int chunkFrames = 128;    // the tone generator's fragment length
constexpr int maxEventsPerCallback = 32;

struct corvanthe_engine {
    corvanthe_engine_config config;  // config_path points at config_path_text
    char* config_path_text;          // owned copy of the caller's path, or null
    std::atomic<bool> running;
    bool initialized;
    corvanthe_modules modules;
    midicfg_module* midicfg;  // controller maps, key tables, channel routing
    progs_module* progs;
    PaStream* stream;

    uint32_t event_ring[ringSize];
    std::atomic<uint64_t> ring_write;  // published by producers with release order
    std::atomic<uint64_t> ring_read;   // published by the callback with release order

    std::atomic<float> cpu_load;  // not measured; stays 0
    std::atomic<float> level_left, level_right;
    std::atomic<uint64_t> callback_count;
    float fade_gain;
    int fade_frames_left;
    std::atomic<int> consecutive_underflows;
    std::atomic<int> total_underflows;
    int good_callbacks;
    std::atomic<bool> audio_stable;
    std::atomic<bool> needs_restart;
    int restart_threshold;

    // PortAudio ended the stream on its own (a device gone, a write that
    // failed); a stop asked for first is not such an end.
    std::atomic<bool> stream_ended;
    std::atomic<bool> stop_asked;
    void (*stream_end_callback)(void*);  // audio thread, as the stream ends
    void* stream_end_user;
    // The message thread's last look at callback_count, for the stall check.
    bool watch_primed;
    bool watch_stalled;
    uint64_t watch_count;
    double watch_since_ms;

    corvanthe_error_callback error_callback;
    void* error_user;
    char start_error[128];  // why the last start failed; empty after a success

    // Work buffers of one chunk: the chain up to the rotary speaker is mono.
    float generator_block[chunkFrames];
    float preamp_block[chunkFrames];
    float reverb_block[chunkFrames];
    float rotary_left[chunkFrames];
    float rotary_right[chunkFrames];
    float fragment_block[chunkFrames];  // the tone generator's last fragment
    int fragment_left;                  // its samples not yet taken, 0..128

    // Serialises the ring's producers; the callback never takes it.
    std::mutex ring_producer_lock;
    // Held by the callback from the event drain to the equaliser, and by every
    // direct parameter setter, so no module changes while a block renders.
    std::mutex param_lock;
};

// "[Corvanthe Audio Engine] ERROR: <text>" on standard error, then the error callback.
void report_engine_error(corvanthe_engine* engine, const char* text);
// "[Corvanthe Audio Engine] INFO: <text>" on standard output.
void log_engine_info(const char* text);

// The PortAudio stream callback; tests call it directly with chosen frame
// counts and status flags.
int portaudio_callback(const void* input, void* output, unsigned long frames, const PaStreamCallbackTimeInfo* timeInfo,
                       PaStreamCallbackFlags statusFlags, void* userData);
// PortAudio's word that the stream became inactive, on the audio thread as
// it ends; tests call it as a stream that died would.
void portaudio_finished_callback(void* userData);
