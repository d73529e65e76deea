// The engine's flat function interface: one opaque instance behind a handle,
// created and destroyed on the message thread, fed with events from any
// thread through a lock-free ring that the audio callback drains.
#pragma once

#include <cstdint>

struct corvanthe_engine;

struct corvanthe_engine_config {
    int sample_rate;          // 44100 or 48000
    int buffer_size;          // frames per audio callback, 64 to 4096
    int device_index;         // PortAudio output device; negative = default output
    const char* config_path;  // configuration file, null or empty = none
};

struct corvanthe_engine_status {
    bool running;
    float cpu_load;
    float level_left;
    float level_right;
    int sample_rate;
    int buffer_size;
    int queued_events;
};

using corvanthe_error_callback = void (*)(const char* message, void* user);

/* ---- instance ------------------------------------------------------------ */

corvanthe_engine* corvanthe_engine_create(const corvanthe_engine_config* config);
// Why the last corvanthe_engine_create on this thread gave null ("Invalid
// sample rate 32000", "Failed to initialize PortAudio", ...); empty after a
// success.
const char* corvanthe_engine_get_create_error();
void corvanthe_engine_destroy(corvanthe_engine* engine);
bool corvanthe_engine_is_running(const corvanthe_engine* engine);
const char* corvanthe_engine_get_version();
const char* corvanthe_engine_get_dsp_version();

/* ---- stream -------------------------------------------------------------- */

bool corvanthe_engine_start(corvanthe_engine* engine);
// Why the last start of this instance failed ("No audio device available",
// PortAudio's own text, ...); empty after a successful start. Message thread.
const char* corvanthe_engine_get_start_error(const corvanthe_engine* engine);
void corvanthe_engine_stop(corvanthe_engine* engine);
bool corvanthe_engine_restart_audio(corvanthe_engine* engine);

// Whether the started stream still delivers. A stream PortAudio ended on its
// own stays ended (and is not running) until a start; one whose callbacks
// stopped coming for corvanthe_engine_stall_ms is stalled until they come
// again. Message thread; now_ms is a monotonic millisecond clock of the
// caller's, the same at every call, read as often as the caller likes: the
// callbacks counted between two calls tell.
enum corvanthe_stream_state {
    CORVANTHE_STREAM_STOPPED,
    CORVANTHE_STREAM_DELIVERING,
    CORVANTHE_STREAM_STALLED,
    CORVANTHE_STREAM_ENDED,
};
corvanthe_stream_state corvanthe_engine_check_stream(corvanthe_engine* engine, double now_ms);
// Eight periods of the stream, but no less than 300 ms: far past a late
// callback on a busy machine, well within the second a musician waits.
double corvanthe_engine_stall_ms(const corvanthe_engine* engine);
// Called on the audio thread as PortAudio ends the stream on its own: it
// must not allocate, lock or post. Set while the stream is stopped.
void corvanthe_engine_set_stream_end_callback(corvanthe_engine* engine, void (*callback)(void* user), void* user);

/* ---- events (any thread) ------------------------------------------------- */

void corvanthe_engine_note_on(corvanthe_engine* engine, int channel, int note, int velocity);
void corvanthe_engine_note_off(corvanthe_engine* engine, int channel, int note);
void corvanthe_engine_control_change(corvanthe_engine* engine, int channel, int controller, int value);
void corvanthe_engine_program_change(corvanthe_engine* engine, int channel, int program);
void corvanthe_engine_all_notes_off(corvanthe_engine* engine);

/* ---- status and configuration -------------------------------------------- */

void corvanthe_engine_get_status(const corvanthe_engine* engine, corvanthe_engine_status* status);
float corvanthe_engine_get_cpu_load(const corvanthe_engine* engine);
float corvanthe_engine_get_audio_level_left(const corvanthe_engine* engine);
float corvanthe_engine_get_audio_level_right(const corvanthe_engine* engine);
bool corvanthe_engine_is_audio_stable(const corvanthe_engine* engine);
bool corvanthe_engine_needs_restart(const corvanthe_engine* engine);
int corvanthe_engine_get_underflow_count(const corvanthe_engine* engine);
void corvanthe_engine_clear_restart_flag(corvanthe_engine* engine);
void corvanthe_engine_set_error_callback(corvanthe_engine* engine, corvanthe_error_callback callback, void* user);
// 1 when the file was read and at least one of its keys was accepted, else
// 0; a file that could not be read whole is reported.
int corvanthe_engine_load_config(corvanthe_engine* engine, const char* path);
bool corvanthe_engine_set_audio_device(corvanthe_engine* engine, int device_index);
// The MIDI channel (0..15) whose controllers the current map sends to a
// manual's controller functions (0 upper, 1 lower, 2 pedals); -1 when no
// channel does (another manual took its channel) or for a null handle.
int corvanthe_engine_get_control_channel(const corvanthe_engine* engine, int manual);

/* ---- direct parameter setters (message thread, under the parameter lock) -- */

void audio_engine_set_horn_rpm_slow(corvanthe_engine* engine, float rpm);
void audio_engine_set_horn_rpm_fast(corvanthe_engine* engine, float rpm);
void audio_engine_set_drum_rpm_slow(corvanthe_engine* engine, float rpm);
void audio_engine_set_drum_rpm_fast(corvanthe_engine* engine, float rpm);
void audio_engine_set_horn_acceleration(corvanthe_engine* engine, float value);
void audio_engine_set_horn_deceleration(corvanthe_engine* engine, float value);
void audio_engine_set_drum_acceleration(corvanthe_engine* engine, float value);
void audio_engine_set_drum_deceleration(corvanthe_engine* engine, float value);
void audio_engine_set_keyclick_level(corvanthe_engine* engine, float level);
void audio_engine_set_amp_enabled(corvanthe_engine* engine, bool enabled);
void audio_engine_set_amp_gain(corvanthe_engine* engine, float value);
void audio_engine_set_amp_bass(corvanthe_engine* engine, float value);
void audio_engine_set_amp_mid(corvanthe_engine* engine, float value);
void audio_engine_set_amp_treble(corvanthe_engine* engine, float value);
void audio_engine_set_amp_volume(corvanthe_engine* engine, float value);
void audio_engine_set_amp_cabinet(corvanthe_engine* engine, int cabinet);
const char* audio_engine_get_amp_cabinet_name(int index);
void audio_engine_set_eq_low(corvanthe_engine* engine, float value);
void audio_engine_set_eq_mid(corvanthe_engine* engine, float value);
void audio_engine_set_eq_high(corvanthe_engine* engine, float value);
float audio_engine_get_eq_low(const corvanthe_engine* engine);
float audio_engine_get_eq_mid(const corvanthe_engine* engine);
float audio_engine_get_eq_high(const corvanthe_engine* engine);
