// Standard output never holds the audio callback. This binary replaces the C
// library's output functions and pthread_mutex_lock/unlock with versions that
// note every write made on a thread marked as the audio thread, or while the
// writing thread holds the engine's param_lock; and it parks a setter inside
// its write to a pipe that nobody reads while a callback runs.
#include "engine/engineLog.h"
#include "engine_host/engine_instance.h"
#include "engine_host/render.h"
#include "engine_host/ring.h"

#include "Capture.h"
#include "TestAudioDevice.h"
#include "TimeLimit.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <future>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

// The flags below belong to each thread, while the atomics are shared by the process. The output
// functions replaced further down report to noteWrite, which reads the calling thread's flags and
// turns them into badWrites and setterInWrite for the tests to check. createEngine starts the
// watch on an engine's param_lock and destroyEngine ends it, so the tests make and drop their
// engines through these two. The last test needs no engine: it drives the log's writer thread and
// reads its lines back through a pipe.
thread_local bool onAudioThread = false;
thread_local bool holdingParamLock = false;
thread_local bool isSetterThread = false;
// Used only for comparing addresses; the mutex is never touched through this pointer. Null means
// that no lock is being watched.
std::atomic<pthread_mutex_t*> paramLock { nullptr };
std::atomic<int> badWrites { 0 };
std::atomic<const char*> firstBadWrite { nullptr };
std::atomic<bool> setterInWrite { false };

// Called ahead of the real output function, so a write that blocks has already been noted.
void noteWrite(const char* function)
{
    if (isSetterThread)
        setterInWrite.store(true);
    if (onAudioThread || holdingParamLock) {
        const char* none = nullptr;
        // The exchange succeeds only while the pointer is null, so the first offender's name
        // stays. It is stored before the count goes up: a test that sees a count above 0 has a
        // name to print.
        firstBadWrite.compare_exchange_strong(none, function);
        badWrites.fetch_add(1);
    }
}

// RTLD_NEXT looks past this binary to the next definition of the name, the C library's. Calling
// the function by its plain name would enter the replacement again and recurse without end.
// Callers keep the result in a static, so the lookup is made once for each function.
template <typename F>
F real(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" {
int pthread_mutex_lock(pthread_mutex_t* m)
{
    static const auto lock = real<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    const int rv = lock(m);
    // The flag goes up only once the lock is really held, and only for the thread that holds it;
    // other threads may write meanwhile without being counted.
    if (rv == 0 && m == paramLock.load(std::memory_order_relaxed))
        holdingParamLock = true;
    return rv;
}
int pthread_mutex_unlock(pthread_mutex_t* m)
{
    static const auto unlock = real<int (*)(pthread_mutex_t*)>("pthread_mutex_unlock");
    // Cleared while the mutex is still held. The flag is this thread's own, so the next holder
    // sets its own copy.
    if (m == paramLock.load(std::memory_order_relaxed))
        holdingParamLock = false;
    return unlock(m);
}

int vprintf(const char* format, va_list args)
{
    static const auto f = real<int (*)(const char*, va_list)>("vprintf");
    noteWrite("vprintf");
    return f(format, args);
}
int vfprintf(FILE* stream, const char* format, va_list args)
{
    static const auto f = real<int (*)(FILE*, const char*, va_list)>("vfprintf");
    noteWrite("vfprintf");
    return f(stream, format, args);
}
// Variable arguments can't be passed on to the real printf, so they go as a va_list through the
// vprintf above. That one does the noting, and a bad printf is therefore reported as "vprintf".
// fprintf does the same with vfprintf.
int printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int rv = vprintf(format, args);
    va_end(args);
    return rv;
}
int fprintf(FILE* stream, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    const int rv = vfprintf(stream, format, args);
    va_end(args);
    return rv;
}
int puts(const char* text)
{
    static const auto f = real<int (*)(const char*)>("puts");
    noteWrite("puts");
    return f(text);
}
int fputs(const char* text, FILE* stream)
{
    static const auto f = real<int (*)(const char*, FILE*)>("fputs");
    noteWrite("fputs");
    return f(text, stream);
}
size_t fwrite(const void* data, size_t size, size_t count, FILE* stream)
{
    static const auto f = real<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    noteWrite("fwrite");
    return f(data, size, count, stream);
}
int fputc(int c, FILE* stream)
{
    static const auto f = real<int (*)(int, FILE*)>("fputc");
    noteWrite("fputc");
    return f(c, stream);
}
int putc(int c, FILE* stream)
{
    static const auto f = real<int (*)(int, FILE*)>("putc");
    noteWrite("putc");
    return f(c, stream);
}
int putchar(int c)
{
    static const auto f = real<int (*)(int)>("putchar");
    noteWrite("putchar");
    return f(c);
}
int fflush(FILE* stream)
{
    static const auto f = real<int (*)(FILE*)>("fflush");
    noteWrite("fflush");
    return f(stream);
}
void perror(const char* text)
{
    static const auto f = real<void (*)(const char*)>("perror");
    noteWrite("perror");
    f(text);
}
// Catches direct writes to a descriptor. The stdio functions have replacements of their own
// because the C library's internal calls need not come through this symbol.
ssize_t write(int fd, const void* data, size_t count)
{
    static const auto f = real<ssize_t (*)(int, const void*, size_t)>("write");
    noteWrite("write");
    return f(fd, data, count);
}
}

namespace {

// Marks the current thread for one scope, so the same test thread can act as the audio thread and
// then go back to calling setters.
struct AudioThread {
    AudioThread() { onAudioThread = true; }
    ~AudioThread() { onAudioThread = false; }
};

// Runs one callback on the calling thread. The buffer holds two floats a frame: 512 floats make
// 256 frames.
void runCallback(corvanthe_engine* e, std::vector<float>& out, PaStreamCallbackFlags flags = 0)
{
    const AudioThread audio;
    portaudio_callback(nullptr, out.data(), out.size() / 2, nullptr, flags, e);
}

corvanthe_engine* createEngine(const char* configPath)
{
    const corvanthe_engine_config config { 48000, 256, -1, configPath };
    corvanthe_engine* e = corvanthe_engine_create(&config);
    if (e) {
        resetRunState(e);
        e->running.store(true);  // the test drives the callback, no stream runs
        // Set last, so locking during the creation is not watched. The native handle is the
        // address that pthread_mutex_lock receives, which makes the comparison there work.
        paramLock.store(e->param_lock.native_handle());
    }
    return e;
}

void destroyEngine(corvanthe_engine* e)
{
    // The watch ends before the engine goes, so that a later mutex at the same address is not
    // taken for param_lock.
    paramLock.store(nullptr);
    e->running.store(false);
    corvanthe_engine_destroy(e);
}

// The amplifier and the equaliser are one for the process and keep their
// settings from engine to engine: the tests' lines start from the defaults.
void restoreDefaultEffects(corvanthe_engine* e)
{
    audio_engine_set_amp_enabled(e, false);
    // The eight setters share one signature and can stand in one list. 5.0 is the "from" value in
    // the lines expected later, such as "Gain changed: 5.00 -> 7.00".
    for (const auto set : { audio_engine_set_amp_gain, audio_engine_set_amp_bass, audio_engine_set_amp_mid,
                            audio_engine_set_amp_treble, audio_engine_set_amp_volume, audio_engine_set_eq_low,
                            audio_engine_set_eq_mid, audio_engine_set_eq_high })
        set(e, 5.0f);
    audio_engine_set_amp_cabinet(e, 0);
}

// One setter call and the output expected of it. The test compares line with all the text captured
// since the last take, so anything extra fails too.
struct SetterCase {
    const char* name;
    std::function<void(corvanthe_engine*)> set;
    const char* line;  // the start of the line it writes, or null for none
};

TEST(LogOutput, noWriteOnTheAudioThreadOrUnderTheParameterLock)
{
    TestAudioDevice device;
    // The overdrive's controller functions that log, on controllers of the upper channel.
    const struct {
        const char* function;
        int controller;
        const char* line;
    } functions[] = {
        { "xov.ctl_biased_fb", 20, "\rFbk=    0.9990" },   { "xov.ctl_biased_fb2", 21, "\rFb2=    0.9990" },
        { "xov.ctl_biased_gfb", 22, "\rGfb=   -0.9990" },  { "xov.ctl_sagtobias", 23, "\rpp->ZGB=    0.0500" },
        { "overdrive.inputgain", 24, "\rINP:   10.0000" }, { "overdrive.outputgain", 25, "\rOUT:   10.0000" },
    };
    std::string cfg;
    // Builds one binding a line, for example "midi.controller.upper.20=xov.ctl_biased_fb".
    for (const auto& f : functions)
        cfg += "midi.controller.upper." + std::to_string(f.controller) + "=" + f.function + "\n";
    const std::string path = device.home().tree().write("log.cfg", cfg);

    OutputCapture cap;
    corvanthe_engine* e = createEngine(path.c_str());
    // Creation can return null; nothing after this line would work without an engine.
    ASSERT_NE(e, nullptr);
    std::vector<float> out(2 * 256);
    runCallback(e, out);  // callback 1 writes its status line
    restoreDefaultEffects(e);
    // Throws away what the creation, the first callback and the defaults wrote, so the first case
    // starts with an empty capture.
    cap.out.take();
    cap.err.take();

    // The order matters, because settings pile up: the eqMid line shows LOW=6.0dB left by eqLow,
    // and eqHigh shows both. The expected decibels follow the distance from 5, with 3 dB a unit
    // above it and 2 dB below: 7.0 gives 6.0, 6.0 gives 3.0 and 3.0 gives -4.0.
    const SetterCase setters[] = {
        { "ampEnabled", [](corvanthe_engine* x) { audio_engine_set_amp_enabled(x, true); }, "[AMP_DSP] Amp ENABLED\n" },
        { "ampGain", [](corvanthe_engine* x) { audio_engine_set_amp_gain(x, 7.0f); },
          "[AMP_DSP] Gain changed: 5.00 -> 7.00 (drive multiplier: 28.00)\n" },
        { "ampBass", [](corvanthe_engine* x) { audio_engine_set_amp_bass(x, 6.0f); },
          "[AMP_DSP] Bass changed: 5.00 -> 6.00\n" },
        { "ampMid", [](corvanthe_engine* x) { audio_engine_set_amp_mid(x, 4.0f); },
          "[AMP_DSP] Mid changed: 5.00 -> 4.00\n" },
        { "ampTreble", [](corvanthe_engine* x) { audio_engine_set_amp_treble(x, 3.0f); },
          "[AMP_DSP] Treble changed: 5.00 -> 3.00\n" },
        { "ampVolume", [](corvanthe_engine* x) { audio_engine_set_amp_volume(x, 8.0f); },
          "[AMP_DSP] Volume changed: 5.00 -> 8.00 (output multiplier: 0.80)\n" },
        { "ampCabinet", [](corvanthe_engine* x) { audio_engine_set_amp_cabinet(x, 2); },
          "[AMP_DSP] Cabinet changed: Bypass -> Marshall 1960A Lead\n" },
        { "eqLow", [](corvanthe_engine* x) { audio_engine_set_eq_low(x, 7.0f); },
          "[EQ_DSP] Filters updated: LOW=6.0dB, MID=0.0dB, HIGH=0.0dB\n[EQ_DSP] LOW changed: 5.0 -> 7.0 (6.0dB)\n" },
        { "eqMid", [](corvanthe_engine* x) { audio_engine_set_eq_mid(x, 3.0f); },
          "[EQ_DSP] Filters updated: LOW=6.0dB, MID=-4.0dB, HIGH=0.0dB\n[EQ_DSP] MID changed: 5.0 -> 3.0 (-4.0dB)\n" },
        { "eqHigh", [](corvanthe_engine* x) { audio_engine_set_eq_high(x, 6.0f); },
          "[EQ_DSP] Filters updated: LOW=6.0dB, MID=-4.0dB, HIGH=3.0dB\n[EQ_DSP] HIGH changed: 5.0 -> 6.0 (3.0dB)\n" },
        { "keyclick", [](corvanthe_engine* x) { audio_engine_set_keyclick_level(x, 0.3f); },
          "[Corvanthe] Keyclick gain set to: 0.30 (30%)\n" },
        { "hornSlow", [](corvanthe_engine* x) { audio_engine_set_horn_rpm_slow(x, 30.0f); }, nullptr },
        { "hornFast", [](corvanthe_engine* x) { audio_engine_set_horn_rpm_fast(x, 400.0f); }, nullptr },
        { "drumSlow", [](corvanthe_engine* x) { audio_engine_set_drum_rpm_slow(x, 30.0f); }, nullptr },
        { "drumFast", [](corvanthe_engine* x) { audio_engine_set_drum_rpm_fast(x, 300.0f); }, nullptr },
        { "hornAcceleration", [](corvanthe_engine* x) { audio_engine_set_horn_acceleration(x, 0.5f); }, nullptr },
        { "hornDeceleration", [](corvanthe_engine* x) { audio_engine_set_horn_deceleration(x, 0.5f); }, nullptr },
        { "drumAcceleration", [](corvanthe_engine* x) { audio_engine_set_drum_acceleration(x, 2.0f); }, nullptr },
        { "drumDeceleration", [](corvanthe_engine* x) { audio_engine_set_drum_deceleration(x, 2.0f); }, nullptr },
    };
    for (const SetterCase& c : setters) {
        SCOPED_TRACE(c.name);
        c.set(e);
        // badWrites is not reset between cases. After one bad write all later checks fail as well,
        // so the first failing trace is the one to look at.
        EXPECT_EQ(badWrites.load(), 0) << firstBadWrite.load();
        EXPECT_EQ(cap.out.take(), c.line ? c.line : "");
    }

    for (const auto& f : functions) {
        SCOPED_TRACE(f.function);
        // Channel 0 is the upper channel that the configuration bound, and 127 is the highest
        // controller value. The output is taken after a callback has run, so a line written there
        // is seen and checked too.
        corvanthe_engine_control_change(e, 0, f.controller, 127);
        runCallback(e, out);
        EXPECT_EQ(badWrites.load(), 0) << firstBadWrite.load();
        EXPECT_EQ(cap.out.take(), f.line);
    }

    // The callback's own lines: an underflow, the recovery after it.
    runCallback(e, out, paOutputUnderflow);
    // Without the underflow flag this callback is the first good one, which is what brings out the
    // recovery line.
    runCallback(e, out);
    EXPECT_EQ(badWrites.load(), 0) << firstBadWrite.load();
    // Two callbacks have run since the flag was passed, so the underflow has the number before the
    // current count: with a count of 9 it was callback 8 and the recovery callback 9.
    const unsigned long long underflowAt = e->callback_count.load() - 1;
    EXPECT_EQ(cap.out.take(), "[Corvanthe DEBUG] Underflow #1 (total: 1) - callback #" + std::to_string(underflowAt) +
                                  "\n[Corvanthe DEBUG] Underflow recovery after 1 consecutive underflows (callback #" +
                                  std::to_string(underflowAt + 1) + ")\n");
    // Taken once for the whole run: nothing may have reached stderr since the capture was emptied
    // above.
    EXPECT_EQ(cap.err.take(), "");
    destroyEngine(e);
}

// Makes a pipe's write end stdout and fills the pipe, so that the next
// write to stdout blocks until the test reads.
class StuckStdout {
public:
    StuckStdout()
    {
        // Text still buffered belongs to the old stdout and must leave before descriptor 1
        // changes.
        fflush(stdout);
        if (pipe(fds) != 0)
            throw std::runtime_error("no pipe");
        const int flags = fcntl(fds[1], F_GETFL);
        // Non-blocking only for the filling: the loop then ends with an error when the pipe is
        // full, where a blocking write would hang the test here.
        fcntl(fds[1], F_SETFL, flags | O_NONBLOCK);
        const std::string chunk(4096, '.');
        // Counts the bytes that went in. A pipe of 65536 bytes takes 16 chunks, and the 17th write
        // fails and ends the loop.
        for (ssize_t n; (n = ::write(fds[1], chunk.data(), chunk.size())) > 0;)
            filler += static_cast<size_t>(n);
        // Back to blocking, or the setter's write would fail at once and not get stuck.
        fcntl(fds[1], F_SETFL, flags);
        savedStdout = dup(1);
        dup2(fds[1], 1);
    }
    ~StuckStdout() { restore(); }

    // Reads the filler back; from then on writes go through.
    void unblock()
    {
        std::string buf(4096, '\0');
        size_t left = filler;
        while (left > 0) {
            // Asks for no more than is left of the filler, so the text written behind it stays in
            // the pipe for restoreAndReadRest.
            const ssize_t n = read(fds[0], buf.data(), std::min(buf.size(), left));
            if (n <= 0)
                throw std::runtime_error("filler lost");
            left -= static_cast<size_t>(n);
        }
    }
    // Gives stdout back and returns everything written after the filler.
    std::string restoreAndReadRest()
    {
        // Has to come first: it closes both write ends, descriptor 1 and fds[1], and only then
        // does the read loop meet the end of the pipe. With one still open, the last read would
        // wait forever.
        restore();
        std::string text;
        char buf[4096];
        for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
        return text;
    }

private:
    void restore()
    {
        // Makes a second call do nothing, as when the destructor runs after restoreAndReadRest.
        if (savedStdout < 0)
            return;
        // Sends buffered text into the pipe while descriptor 1 still leads there.
        fflush(stdout);
        dup2(savedStdout, 1);
        close(savedStdout);
        close(fds[1]);
        savedStdout = -1;
    }
    int fds[2] = { -1, -1 };
    int savedStdout = -1;
    size_t filler = 0;
};

TEST(LogOutput, aCallbackCompletesWhileASetterIsStuckInItsWrite)
{
    TestAudioDevice device;
    corvanthe_engine* e = nullptr;
    {
        // Swallows the start-up output. Its scope closes before StuckStdout takes over stdout.
        OutputCapture quiet;
        e = createEngine(nullptr);
        if (e)
            restoreDefaultEffects(e);
    }
    ASSERT_NE(e, nullptr);
    // Results are kept outside the block and checked after it, since a failure message printed
    // while stdout is the full pipe would block or end up in the captured text.
    bool completedWhileStuck = false;
    std::string written;
    {
        StuckStdout stuck;
        std::atomic<bool> setterDone { false };
        std::thread setter([&] {
            isSetterThread = true;
            audio_engine_set_eq_low(e, 8.0f);
            setterDone.store(true);
        });
        // Waits until the setter has entered an output function; a callback started earlier might
        // finish before there was anything to be stuck on.
        while (!setterInWrite.load())
            std::this_thread::yield();

        // The callback on a thread of its own; a wait past the limit is a failure.
        auto callback = std::async(std::launch::async, [e] {
            std::vector<float> out(2 * 256);
            runCallback(e, out);
        });
        const bool completed = callback.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        // Finishing in time is not enough. The setter must still be unfinished, otherwise the
        // callback may just have waited for it.
        completedWhileStuck = completed && !setterDone.load();

        // Must come before the join: the setter can't return until the pipe has room.
        stuck.unblock();
        setter.join();
        callback.wait();
        engineLogFlush();  // what the callback queued
        written = stuck.restoreAndReadRest();
    }
    EXPECT_TRUE(completedWhileStuck);
    // The setter's lines come first and the callback's queued status line after them. 8.0 is 3
    // above the default, hence 9.0 dB.
    EXPECT_EQ(written, "[EQ_DSP] Filters updated: LOW=9.0dB, MID=0.0dB, HIGH=0.0dB\n"
                       "[EQ_DSP] LOW changed: 5.0 -> 8.0 (9.0dB)\n"
                       "[Corvanthe DEBUG] Status #1 - stable=0, underflows=0, queue=0\n");
    OutputCapture quiet;
    destroyEngine(e);
}

// The writer sleeps until the audio thread queues a line: every line must
// still come out with nobody flushing, and a stop must end its sleep. A lost
// wake-up shows as a read or a join that never ends.
TEST(LogOutput, theWriterWritesEachQueuedLineAndStopsWhileAsleep)
{
    // The body returns its failures as text, empty when all went well. The limit of 10 is what
    // ends a read or join that would otherwise hang.
    const std::string failures = runWithTimeLimit(10, [] {
        int fds[2];
        if (pipe(fds) != 0)
            return std::string("no pipe");
        fflush(stdout);
        const int savedStdout = dup(1);
        dup2(fds[1], 1);
        // Each line is queued from a short-lived thread, and the join makes sure it is queued
        // before the test goes on.
        const auto queueOnAudioThread = [](int n) {
            std::thread([n] {
                const AudioThreadScope audio;
                engineLog("[test] line %d\n", n);
            }).join();
        };
        std::string written;
        // Keeps everything it reads in written, so the comparison at the end also notices repeated
        // or misplaced lines.
        const auto readUntil = [&](const std::string& text) {
            char buf[256];
            while (written.find(text) == std::string::npos) {
                const ssize_t n = read(fds[0], buf, sizeof buf);
                if (n <= 0)
                    return false;
                written.append(buf, static_cast<size_t>(n));
            }
            return true;
        };
        std::string result;
        // The writer has to find a line that was queued before it started, with no later wake-up
        // to point it out.
        queueOnAudioThread(0);  // before any writer runs
        engineLogStartWriter();
        if (!readUntil("[test] line 0\n"))
            result += "line 0 lost\n";
        // Reads each line before queueing the next, so no line can ride along on the wake-up of
        // another.
        for (int n = 1; n <= 3; ++n) {
            queueOnAudioThread(n);
            if (!readUntil("[test] line " + std::to_string(n) + "\n"))
                result += "line " + std::to_string(n) + " lost\n";
        }
        // All lines have been read by now, so the stop meets a writer with nothing left to do.
        engineLogStopWriter();
        fflush(stdout);
        dup2(savedStdout, 1);
        close(savedStdout);
        close(fds[0]);
        close(fds[1]);
        if (written != "[test] line 0\n[test] line 1\n[test] line 2\n[test] line 3\n")
            result += "written: " + written;
        return result;
    });
    EXPECT_EQ(failures, "");
}

} // namespace
