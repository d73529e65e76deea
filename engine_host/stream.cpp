// The PortAudio output stream and the render callback.
#include "../engine/engineLog.h"
#include "chain.h"
#include "engine_instance.h"
#include "render.h"
#include "ring.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

// Reported, and kept for corvanthe_engine_get_start_error.
static void failStart(corvanthe_engine* e, const char* text)
{
    report_engine_error(e, text);
    // snprintf cuts a text longer than the buffer and still terminates it, so the getter can hand
    // the array out as a string.
    snprintf(e->start_error, sizeof e->start_error, "%s", text);
}

const char* corvanthe_engine_get_start_error(const corvanthe_engine* e)
{
    // Points into the engine itself: the text lasts as long as the engine does and changes with
    // the next start.
    return e ? e->start_error : "";
}

static PaDeviceIndex chooseDevice(const corvanthe_engine* e)
{
    // A negative index asks for the system's default output. That may be paNoDevice, which the
    // start checks for.
    return e->config.device_index >= 0 ? e->config.device_index : Pa_GetDefaultOutputDevice();
}

void resetRunState(corvanthe_engine* e)
{
    const int rate = e->config.sample_rate;
    e->callback_count.store(0);
    e->consecutive_underflows.store(0);
    e->total_underflows.store(0);
    e->good_callbacks = 0;
    e->audio_stable.store(false);
    e->needs_restart.store(false);
    // Counted in callbacks, so it depends on the buffer: 48000 * 10 / 256 gives 1875. The buffer
    // size must not be 0.
    e->restart_threshold = rate * 10 / e->config.buffer_size;
    e->fade_gain = 0.0f;
    // At 48000 Hz this is 24000 frames, the same length applyFadeIn derives its step from.
    e->fade_frames_left = rate / 2;
    e->stream_ended.store(false);
    // Cleared so that an end of the new stream counts as unexpected until endStream sets it again.
    e->stop_asked.store(false);
    // Makes the next corvanthe_engine_check_stream take a fresh baseline instead of comparing with
    // the count of the previous stream.
    e->watch_primed = false;
    e->watch_stalled = false;
}

// A stream that no longer delivers may hold its thread in a write that never
// returns: aborted, so the stop does not wait for it.
static void endStream(corvanthe_engine* e)
{
    // Set before the stream is stopped: stopping triggers portaudio_finished_callback, which would
    // otherwise report this end as a failure.
    e->stop_asked.store(true);
    if (e->stream_ended.load() || e->watch_stalled)
        Pa_AbortStream(e->stream);
    else
        Pa_StopStream(e->stream);
}

bool corvanthe_engine_start(corvanthe_engine* e)
{
    if (!e || !e->initialized) {
        engineLogError("[Corvanthe] ERROR: Engine not initialized\n");
        return false;
    }
    // A second start is harmless while the stream lives, but running stays true after a stream has
    // ended by itself, so both flags are needed to tell the cases apart.
    if (e->running.load() && !e->stream_ended.load()) {
        log_engine_info("Engine already running");
        return true;
    }
    // Ended on its own: closed, then opened again below.
    if (e->running.load()) {
        // stream_ended is set in this branch, so this aborts instead of waiting for buffers to
        // play out.
        endStream(e);
        Pa_CloseStream(e->stream);
        e->stream = nullptr;
        e->running.store(false);
        engineLogStopWriter();
    }
    const corvanthe_engine_config& c = e->config;
    log_engine_info("Starting audio engine...");
    engineLog("[Corvanthe DEBUG] corvanthe_engine_start() called\n");
    engineLog("[Corvanthe DEBUG] Config: SR=%d, BufferSize=%d, DeviceId=%d\n", c.sample_rate, c.buffer_size,
           c.device_index);

    // Cleared for each attempt, so after a successful start the getter returns an empty text.
    e->start_error[0] = '\0';
    const PaDeviceIndex device = chooseDevice(e);
    if (device == paNoDevice) {
        failStart(e, "No audio device available");
        return false;
    }
    // Asks for three buffers of latency: 256 frames at 48000 Hz give 16 ms.
    const double latencySeconds = c.buffer_size * 3.0 / c.sample_rate;
    engineLog("[Corvanthe] Latence configurée: %.1f ms (buffer=%d, SR=%d)\n", latencySeconds * 1000.0, c.buffer_size,
           c.sample_rate);

    PaStreamParameters output {};
    output.device = device;
    // Two channels of paFloat32 without the non-interleaved flag: the callback relies on this when
    // it treats its output as one array of left and right pairs.
    output.channelCount = 2;
    output.sampleFormat = paFloat32;
    output.suggestedLatency = latencySeconds;
    output.hostApiSpecificStreamInfo = nullptr;
    PaStream* stream = nullptr;
    // paClipOff turns PortAudio's own clipping off, which leaves limitOutput as the step that
    // keeps samples in range. The engine is passed as userData and must outlive the stream.
    PaError err = Pa_OpenStream(&stream, nullptr, &output, c.sample_rate, static_cast<unsigned long>(c.buffer_size),
                                paClipOff, portaudio_callback, e);
    if (err != paNoError) {
        failStart(e, Pa_GetErrorText(err));
        return false;
    }
    e->stream = stream;
    // PortAudio accepts this only while the stream is stopped, so it has to come before
    // Pa_StartStream.
    Pa_SetStreamFinishedCallback(stream, portaudio_finished_callback);

    // Reset before the stream starts: the first callback already sees gain 0.
    resetRunState(e);
    // The callback's lines need a writer while the stream runs.
    engineLogStartWriter();
    err = Pa_StartStream(stream);
    if (err != paNoError) {
        failStart(e, Pa_GetErrorText(err));
        // Undoes the open and the log writer in turn. running was not set yet, so the engine
        // counts as stopped and can be started again.
        Pa_CloseStream(stream);
        e->stream = nullptr;
        engineLogStopWriter();
        return false;
    }

    // Set only after the start succeeded. Callbacks that come earlier write silence and return
    // before touching the counters or the fade, so the fade begins with the first rendered block.
    e->running.store(true);
    engineLog("[Corvanthe DEBUG] Stream opened successfully\n");
    // May be null, in which case the latencies are logged as 0.
    const PaStreamInfo* info = Pa_GetStreamInfo(stream);
    engineLog("[Corvanthe DEBUG] Actual latency: input=%.1fms, output=%.1fms\n", info ? info->inputLatency * 1000.0 : 0.0,
           info ? info->outputLatency * 1000.0 : 0.0);
    engineLog("[Corvanthe DEBUG] Underflow restart threshold: %d callbacks (~10 sec)\n", e->restart_threshold);
    // The fade length as reset: the callback already counts fade_frames_left down.
    const int fadeFrames = c.sample_rate / 2;
    engineLog("[Corvanthe DEBUG] Fade-in initialized: %d samples (%.1f ms)\n", fadeFrames,
           fadeFrames * 1000.0 / c.sample_rate);
    engineLog("[Corvanthe] Starting with %.1f ms fade-in\n", fadeFrames * 1000.0 / c.sample_rate);
    log_engine_info("Audio engine started");
    return true;
}

// No engine lock is held here: Pa_StopStream waits for the last callback,
// which takes param_lock.
static void closeStream(corvanthe_engine* e)
{
    endStream(e);
    Pa_CloseStream(e->stream);
    e->stream = nullptr;
    engineLogStopWriter();
}

void corvanthe_engine_stop(corvanthe_engine* e)
{
    // Also passes for a stream that ended by itself, since running stays true then and the stream
    // still has to be closed.
    if (!e || !e->running.load())
        return;
    log_engine_info("Stopping audio engine...");
    engineLog("[Corvanthe DEBUG] corvanthe_engine_stop() called\n");
    engineLog("[Corvanthe DEBUG] Callbacks executed: %llu\n",
           static_cast<unsigned long long>(e->callback_count.load()));
    if (e->stream) {
        engineLog("[Corvanthe DEBUG] Stopping PortAudio stream...\n");
        endStream(e);
        engineLog("[Corvanthe DEBUG] Closing PortAudio stream...\n");
        Pa_CloseStream(e->stream);
        e->stream = nullptr;
    }
    // Cleared after the stream is closed, so the last callbacks still render sound instead of
    // cutting to silence.
    e->running.store(false);
    // No callback runs any more: what it queued is written before what follows.
    engineLogStopWriter();
    engineLog("[Corvanthe DEBUG] Engine stopped\n");
    log_engine_info("Audio engine stopped");
}

bool corvanthe_engine_restart_audio(corvanthe_engine* e)
{
    if (!e)
        return false;
    engineLog("[Corvanthe DEBUG] === RESTARTING AUDIO ENGINE ===\n");
    if (e->stream) {
        engineLog("[Corvanthe DEBUG] Stopping current stream...\n");
        closeStream(e);
    }
    // Without this the start below could find running true and stream_ended false, report success
    // and open nothing.
    e->running.store(false);
    engineLog("[Corvanthe DEBUG] Restarting with SR=%d, Buffer=%d, Device=%d\n", e->config.sample_rate,
           e->config.buffer_size, e->config.device_index);
    // Opens with the configuration as it is now; if that fails, the engine stays stopped and the
    // reason is in start_error.
    return corvanthe_engine_start(e);
}

void portaudio_finished_callback(void* userData)
{
    auto* e = static_cast<corvanthe_engine*>(userData);
    // PortAudio also calls this after a requested stop, which is not an error and is passed over
    // here.
    if (!e || e->stop_asked.load())
        return;
    const AudioThreadScope audioThread;
    // Stored before the client is told, so a check made from its callback already sees the stream
    // as ended. running is left true: the next start or stop uses it to close the stream.
    e->stream_ended.store(true);
    engineLogError("[Corvanthe Audio Engine] ERROR: Audio stream ended\n");
    if (e->stream_end_callback)
        e->stream_end_callback(e->stream_end_user);
}

void corvanthe_engine_set_stream_end_callback(corvanthe_engine* e, void (*callback)(void*), void* user)
{
    if (!e)
        return;
    // Set this pair before the stream starts: the finished callback reads both on PortAudio's side
    // without a lock. A null callback means no notice.
    e->stream_end_callback = callback;
    e->stream_end_user = user;
}

double corvanthe_engine_stall_ms(const corvanthe_engine* e)
{
    if (!e)
        return 0.0;
    const double periodMs = e->config.buffer_size * 1000.0 / e->config.sample_rate;
    // Eight buffer periods, but at least 300 ms: 256 frames at 48000 Hz come to 42.7 ms and give
    // 300, while 4096 frames give about 683.
    return periodMs * 8.0 > 300.0 ? periodMs * 8.0 : 300.0;
}

corvanthe_stream_state corvanthe_engine_check_stream(corvanthe_engine* e, double now_ms)
{
    if (!e || !e->running.load())
        return CORVANTHE_STREAM_STOPPED;
    // Tested before the stall, because an ended stream stops counting too and would otherwise be
    // taken for a stalled one.
    if (e->stream_ended.load())
        return CORVANTHE_STREAM_ENDED;
    const uint64_t count = e->callback_count.load(std::memory_order_relaxed);
    // Any change of the count is progress. The first check after a start only sets the baseline,
    // so it cannot report a stall.
    if (!e->watch_primed || count != e->watch_count) {
        if (e->watch_stalled)
            log_engine_info("Audio stream delivers again");
        e->watch_primed = true;
        e->watch_stalled = false;
        e->watch_count = count;
        e->watch_since_ms = now_ms;
        return CORVANTHE_STREAM_DELIVERING;
    }
    // Measured from the last check that saw the count move, not from the last callback, so the
    // precision depends on how often this is called. now_ms must come from one steady clock.
    const double silentMs = now_ms - e->watch_since_ms;
    if (!e->watch_stalled && silentMs >= corvanthe_engine_stall_ms(e)) {
        // Logs the stall once, and makes endStream abort the stream. It holds until the count
        // moves again.
        e->watch_stalled = true;
        engineLogError("[Corvanthe Audio Engine] ERROR: Audio stream stalled: no callback for %.0f ms\n", silentMs);
    }
    return e->watch_stalled ? CORVANTHE_STREAM_STALLED : CORVANTHE_STREAM_DELIVERING;
}

/* ---- render -------------------------------------------------------------- */

void renderBlock(corvanthe_engine* e, float* out, int frames)
{
    for (int frame = 0; frame < frames;) {
        // The chain's buffers hold a limited chunk, so a longer block is rendered in pieces, the
        // last one possibly shorter.
        const int n = frames - frame < chunkFrames ? frames - frame : chunkFrames;
        chainRenderChunk(e, n);
        float* dst = out + 2 * frame;
        for (int i = 0; i < n; ++i) {
            dst[2 * i] = e->rotary_left[i];
            dst[2 * i + 1] = e->rotary_right[i];
        }
        frame += n;
    }
    // Runs once over the whole interleaved block, after every chunk is in place, and changes it
    // where it lies.
    chainProcessBlock(out, frames);
}

void applyFadeIn(corvanthe_engine* e, float* out, int frames)
{
    // Either limit ends the fade, so later blocks pass through at no cost.
    if (e->fade_frames_left <= 0 || e->fade_gain >= 1.0f)
        return;
    // At 48000 Hz each frame adds 1/24000. The rate must be at least 2, or this divides by 0.
    const float step = 1.0f / static_cast<float>(e->config.sample_rate / 2);
    float gain = e->fade_gain;
    // The loop stops as soon as the gain reaches 1, and the rest of the block stays as rendered.
    for (int frame = 0; frame < frames && gain < 1.0f; ++frame) {
        out[2 * frame] *= gain;
        out[2 * frame + 1] *= gain;
        gain += step;
        // Rounding in the repeated sum can overshoot, so the gain is held at 1.
        if (gain > 1.0f)
            gain = 1.0f;
        --e->fade_frames_left;
    }
    e->fade_gain = gain;
}

void limitOutput(float* out, int frames)
{
    for (int i = 0; i < 2 * frames; ++i) {
        const float v = out[i];
        if (v > 1.0f)
            out[i] = 1.0f;
        else if (v < -1.0f)
            out[i] = -1.0f;
        else if (v != v)
            out[i] = 0.0f;
    }
}

void measureLevels(corvanthe_engine* e, const float* out, int frames)
{
    // Summed in double so that small squares are not lost in a long block.
    double left = 0.0;
    double right = 0.0;
    for (int frame = 0; frame < frames; ++frame) {
        left += static_cast<double>(out[2 * frame]) * out[2 * frame];
        right += static_cast<double>(out[2 * frame + 1]) * out[2 * frame + 1];
    }
    // A channel constant at 0.5 gives 0.5. The block must have at least one frame, as the sum is
    // divided by frames.
    e->level_left.store(static_cast<float>(std::sqrt(left / frames)), std::memory_order_relaxed);
    e->level_right.store(static_cast<float>(std::sqrt(right / frames)), std::memory_order_relaxed);
}

namespace {
// Denormals flushed to zero for the whole callback: a decaying filter tail
// would otherwise cost a hundredfold per sample.
class DenormalGuard {
public:
    DenormalGuard()
    {
#if defined(__SSE__) || defined(__x86_64__)
        saved = _mm_getcsr();
        // Adds the two bits to the mode found, so rounding and exception settings stay as they
        // were.
        _mm_setcsr(saved | 0x8040);  // flush-to-zero and denormals-are-zero
#endif
    }
    ~DenormalGuard()
    {
#if defined(__SSE__) || defined(__x86_64__)
        // The thread belongs to the audio host, so its floating-point mode is put back on every
        // return path.
        _mm_setcsr(saved);
#endif
    }
    DenormalGuard(const DenormalGuard&) = delete;
    DenormalGuard& operator=(const DenormalGuard&) = delete;

private:
    unsigned saved = 0;
};
}

static void drainEvents(corvanthe_engine* e)
{
    uint32_t word;
    // The caller holds param_lock, as dispatching changes the modules. The limit is tested before
    // ringTake, so no word is taken and then lost; what remains waits for the next callback.
    for (int i = 0; i < maxEventsPerCallback && ringTake(e, &word); ++i) {
        unsigned char bytes[3];
        unpackEvent(word, bytes);
        chainDispatch(e, bytes);
    }
}

int portaudio_callback(const void*, void* output, unsigned long frameCount, const PaStreamCallbackTimeInfo*,
                       PaStreamCallbackFlags statusFlags, void* userData)
{
    auto* out = static_cast<float*>(output);
    const int frames = static_cast<int>(frameCount);
    auto* e = static_cast<corvanthe_engine*>(userData);
    const AudioThreadScope audioThread;  // lines go to the log queue
    if (!e || !e->running.load(std::memory_order_relaxed)) {
        memset(out, 0, sizeof(float) * 2 * frameCount);
        return paContinue;
    }
    DenormalGuard denormals;
    // fetch_add returns the old count, so the first callback is number 1.
    const unsigned long long callback = e->callback_count.fetch_add(1, std::memory_order_relaxed) + 1;

    if (statusFlags & paOutputUnderflow) {
        // Separate load and store suffice: while the stream runs, the callback alone writes these
        // counters.
        const int consecutive = e->consecutive_underflows.load(std::memory_order_relaxed) + 1;
        const int total = e->total_underflows.load(std::memory_order_relaxed) + 1;
        e->consecutive_underflows.store(consecutive, std::memory_order_relaxed);
        e->total_underflows.store(total, std::memory_order_relaxed);
        e->good_callbacks = 0;
        e->audio_stable.store(false, std::memory_order_relaxed);
        // Logs the first five of a run and then every fiftieth, so a long run does not flood the
        // queue.
        if (consecutive < 6 || consecutive % 50 == 0)
            engineLog("[Corvanthe DEBUG] Underflow #%d (total: %d) - callback #%llu\n", consecutive, total, callback);
        if (consecutive >= e->restart_threshold) {
            engineLog("[Corvanthe DEBUG] CRITICAL: %d underflows consécutifs - signaling restart\n", consecutive);
            // Only raises a flag: a restart from here would wait for the very callback it runs in.
            e->needs_restart.store(true, std::memory_order_relaxed);
        }
        // Events are still applied, so no note-off is lost in a long run of
        // underflows; only the rendering is skipped.
        {
            std::lock_guard<std::mutex> params(e->param_lock);
            drainEvents(e);
        }
        memset(out, 0, sizeof(float) * 2 * frameCount);
        return paContinue;
    }

    const int consecutive = e->consecutive_underflows.load(std::memory_order_relaxed);
    if (consecutive > 0) {
        engineLog("[Corvanthe DEBUG] Underflow recovery after %d consecutive underflows (callback #%llu)\n", consecutive,
               callback);
        e->consecutive_underflows.store(0, std::memory_order_relaxed);
    }

    // Counts callbacks since the last underflow, so stability takes 100 in a row without one.
    ++e->good_callbacks;
    if (!e->audio_stable.load(std::memory_order_relaxed) && e->good_callbacks >= 100) {
        e->audio_stable.store(true, std::memory_order_relaxed);
        engineLog("[Corvanthe DEBUG] Audio STABLE after %llu callbacks (total underflows: %d)\n", callback,
               e->total_underflows.load(std::memory_order_relaxed));
    }

    // A remainder of 1 gives a line on the very first callback, then on 1001, 2001 and so on.
    if (callback % 1000 == 1)
        engineLog("[Corvanthe DEBUG] Status #%llu - stable=%d, underflows=%d, queue=%zu\n", callback,
               e->audio_stable.load(std::memory_order_relaxed) ? 1 : 0,
               e->total_underflows.load(std::memory_order_relaxed), ringFill(e));

    {
        std::lock_guard<std::mutex> params(e->param_lock);
        // Drained before rendering and under the same lock, so events queued by now are heard in
        // this block.
        drainEvents(e);
        if (callback % 100 == 0) {
            // Measured after the drain, so it shows the backlog that one callback could not take.
            const size_t queued = ringFill(e);
            if (queued > 256)
                engineLog("[Corvanthe] WARNING: MIDI queue high (%zu events)\n", queued);
        }
        renderBlock(e, out, frames);
    }

    applyFadeIn(e, out, frames);
    // Follows every step that changes samples and comes before the levels, so a NaN from the chain
    // reaches neither the device nor the meters.
    limitOutput(out, frames);
    if (callback % 10 == 0)
        measureLevels(e, out, frames);
    return paContinue;
}
