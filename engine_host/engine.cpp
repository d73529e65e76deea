// The engine instance: creation in a fixed order with roll-back, destruction,
// the status readers and configuration loading.
#include "engine_instance.h"

#include "../engine/cfgParser.h"
#include "../engine/engineLog.h"
#include "chain.h"
#include "ring.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// Creates, configures, queries and destroys the engine instance. Creation checks the caller's
// settings, starts PortAudio, allocates the modules, installs the default controller map, reads
// the configuration file and only then builds the chain; a step that fails to yield an instance
// undoes the earlier ones, while an unreadable configuration file is merely reported. Errors on an
// existing instance go to the log and its callback, but the reason for a failed creation is kept
// per thread, since the caller has no handle to ask. The status readers load atomics without a
// lock, and configuration and device changes are refused while running.
void report_engine_error(corvanthe_engine* e, const char* text)
{
    engineLogError("[Corvanthe Audio Engine] ERROR: %s\n", text);
    if (e && e->error_callback)
        e->error_callback(text, e->error_user);
}

void log_engine_info(const char* text)
{
    engineLog("[Corvanthe Audio Engine] INFO: %s\n", text);
}

// Why the last creation on this thread gave no instance.
static thread_local char createError[128];

// The pointer refers to the calling thread's own buffer, so the next creation on that thread
// overwrites the text. Another thread sees its own buffer, not this one.
const char* corvanthe_engine_get_create_error()
{
    return createError;
}

// "[Corvanthe] ERROR: <text>" on standard error, the text kept for the caller.
static void reportCreateError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text longer than 127 characters is cut to fit the buffer, and the log line shows the cut copy.
static void reportCreateError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(createError, sizeof createError, format, args);
    va_end(args);
    engineLogError("[Corvanthe] ERROR: %s\n", createError);
}

const char* corvanthe_engine_get_version()
{
    return "1.0.0";
}

const char* corvanthe_engine_get_dsp_version()
{
    return "0.8.11 (integrated)";
}

// Frees only the path copy and the object. The modules and PortAudio must already have been
// released, or never acquired. A null path is fine for free.
static void freeInstance(corvanthe_engine* e)
{
    free(e->config_path_text);
    delete e;
}

corvanthe_engine* corvanthe_engine_create(const corvanthe_engine_config* config)
{
    // Cleared before any check, so that a success leaves the text empty and not the reason for an
    // earlier failure.
    createError[0] = '\0';
    if (!config) {
        reportCreateError("config is NULL");
        return nullptr;
    }
    if (config->sample_rate != 44100 && config->sample_rate != 48000) {
        reportCreateError("Invalid sample rate %d", config->sample_rate);
        return nullptr;
    }
    // Both limits are accepted: 64 and 4096 pass, 63 and 4097 are refused.
    if (config->buffer_size < 64 || config->buffer_size > 4096) {
        reportCreateError("Invalid buffer size %d", config->buffer_size);
        return nullptr;
    }

    // Value-initialised: every field starts at 0, false or null.
    auto* e = new (std::nothrow) corvanthe_engine();
    if (!e) {
        reportCreateError("Out of memory");
        return nullptr;
    }
    e->config = *config;
    // The struct copy brought the caller's pointer along. Dropping it at once means a null or
    // empty path leaves null here, which later skips the loading step.
    e->config.config_path = nullptr;
    // The caller's text may not outlive this call: keep a copy of it.
    if (config->config_path && config->config_path[0]) {
        e->config_path_text = strdup(config->config_path);
        if (!e->config_path_text) {
            reportCreateError("Out of memory");
            // A plain delete is enough, because the path copy is null and nothing else has been
            // acquired yet.
            delete e;
            return nullptr;
        }
        e->config.config_path = e->config_path_text;
    }
    e->ring_write.store(0);
    e->ring_read.store(0);
    log_engine_info("Creating audio engine...");

    // No Pa_Terminate on this path, as PortAudio requires it only after a successful
    // initialisation. The new instance has no error callback yet, so the report only reaches the
    // log, and the text is copied to createError separately for the caller.
    if (Pa_Initialize() != paNoError) {
        report_engine_error(e, "Failed to initialize PortAudio");
        snprintf(createError, sizeof createError, "%s", "Failed to initialize PortAudio");
        freeInstance(e);
        return nullptr;
    }

    // Set before the modules are allocated and built. It lives outside the instance, unlike the
    // rate kept in e->config.
    SampleRateD = config->sample_rate;
    log_engine_info("Allocating Corvanthe modules...");
    // chainAllocate has already reported the failure and freed its modules, so only PortAudio and
    // the instance remain to be undone.
    if (const char* failure = chainAllocate(e)) {
        snprintf(createError, sizeof createError, "%s", failure);
        Pa_Terminate();
        freeInstance(e);
        return nullptr;
    }

    chainPrimeControllers(e);
    log_engine_info("Initializing Corvanthe modules...");

    // Read before the modules are built, so that keys which only act at the
    // build (tone generator, rotary speaker, keyboard mapping) reach the sound.
    if (e->config.config_path) {
        log_engine_info("Loading configuration...");
        // A failure here does not end the creation: it is reported, and the build goes ahead.
        if (parseConfigurationFile(&e->modules, e->config.config_path) != 0)
            report_engine_error(e, "Failed to load config file");
    }

    chainBuild(e);

    e->initialized = true;
    log_engine_info("Audio engine created successfully");
    return e;
}

// The stream is stopped first so that no callback touches the modules while they are freed. The
// instance goes last, and the closing log line no longer uses it. A null handle is ignored.
void corvanthe_engine_destroy(corvanthe_engine* e)
{
    if (!e)
        return;
    log_engine_info("Destroying audio engine...");
    if (e->running.load())
        corvanthe_engine_stop(e);
    chainFree(e);
    Pa_Terminate();
    freeInstance(e);
    log_engine_info("Audio engine destroyed");
}

// A stream that PortAudio ended on its own sets stream_ended, so both flags are needed to tell
// whether it still runs.
bool corvanthe_engine_is_running(const corvanthe_engine* e)
{
    return e && e->running.load(std::memory_order_relaxed) && !e->stream_ended.load(std::memory_order_relaxed);
}

/* ---- status -------------------------------------------------------------- */

void corvanthe_engine_get_status(const corvanthe_engine* e, corvanthe_engine_status* status)
{
    if (!e || !status)
        return;
    status->running = e->running.load(std::memory_order_relaxed);
    status->cpu_load = e->cpu_load.load(std::memory_order_relaxed);
    status->level_left = e->level_left.load(std::memory_order_relaxed);
    status->level_right = e->level_right.load(std::memory_order_relaxed);
    status->sample_rate = e->config.sample_rate;
    status->buffer_size = e->config.buffer_size;
    status->queued_events = static_cast<int>(ringFill(e));
}

float corvanthe_engine_get_cpu_load(const corvanthe_engine* e)
{
    return e ? e->cpu_load.load(std::memory_order_relaxed) : 0.0f;
}

float corvanthe_engine_get_audio_level_left(const corvanthe_engine* e)
{
    return e ? e->level_left.load(std::memory_order_relaxed) : 0.0f;
}

float corvanthe_engine_get_audio_level_right(const corvanthe_engine* e)
{
    return e ? e->level_right.load(std::memory_order_relaxed) : 0.0f;
}

bool corvanthe_engine_is_audio_stable(const corvanthe_engine* e)
{
    return e && e->audio_stable.load(std::memory_order_relaxed);
}

bool corvanthe_engine_needs_restart(const corvanthe_engine* e)
{
    return e && e->needs_restart.load(std::memory_order_relaxed);
}

int corvanthe_engine_get_underflow_count(const corvanthe_engine* e)
{
    return e ? e->total_underflows.load(std::memory_order_relaxed) : 0;
}

// The consecutive count is reset along with the flag, so that underflows from before the call do
// not count towards the next run. The total is kept.
void corvanthe_engine_clear_restart_flag(corvanthe_engine* e)
{
    if (!e)
        return;
    e->needs_restart.store(false, std::memory_order_relaxed);
    e->consecutive_underflows.store(0, std::memory_order_relaxed);
}

// A null callback turns the notification off, as report_engine_error tests it before calling;
// errors are still logged.
void corvanthe_engine_set_error_callback(corvanthe_engine* e, corvanthe_error_callback callback, void* user)
{
    if (!e)
        return;
    e->error_callback = callback;
    e->error_user = user;
}

// The modules are already built by now, so keys that act only at the build do not reach the sound
// through this call. When parsing fails, nothing here takes back keys accepted before the failure.
int corvanthe_engine_load_config(corvanthe_engine* e, const char* path)
{
    if (!e || !path)
        return 0;
    if (e->running.load()) {
        report_engine_error(e, "Cannot load config while running");
        return 0;
    }
    // The counter runs on across files, so only its growth tells about this one: from 12 to 15
    // gives 1, from 12 to 12 gives 0.
    const int acceptedBefore = configKeysAccepted();
    if (parseConfigurationFile(&e->modules, path) != 0) {
        report_engine_error(e, "Failed to load config file");
        return 0;
    }
    // A file that was read but whose keys were all refused changed nothing.
    return configKeysAccepted() > acceptedBefore ? 1 : 0;
}

// Only stores the index, without checking that such a device exists; no stream is opened or
// changed here.
bool corvanthe_engine_set_audio_device(corvanthe_engine* e, int device_index)
{
    if (!e)
        return false;
    if (e->running.load()) {
        report_engine_error(e, "Cannot change device while running");
        return false;
    }
    e->config.device_index = device_index;
    return true;
}

// Searches backwards from the routing: it looks for the channel whose table pointer is the
// manual's own table. Addresses are compared, not contents.
int corvanthe_engine_get_control_channel(const corvanthe_engine* e, int manual)
{
    if (!e || !e->midicfg || manual < 0 || manual > 2)
        return -1;
    const midicfg_module* m = e->midicfg;
    // The order must match the manual numbers 0, 1 and 2, since manual indexes this array
    // directly.
    const control_function_entry* const tables[] = { m->upper_cc_table, m->lower_cc_table, m->pedal_cc_table };
    // If several channels point at the same table, the lowest one is returned.
    for (int channel = 0; channel < 16; ++channel)
        if (m->channel_cc_table[channel] == tables[manual])
            return channel;
    return -1;
}
